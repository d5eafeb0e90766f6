// The template case search finds a department's items through their rates: without this index
// an "All Time" search walks every item of every case.
export const TEMPLATE_SEARCH_INDEXES_KEY = 'create_template_search_indexes_v1'

export const templateSearchIndexStatements = ['CREATE INDEX IF NOT EXISTS idx_case_lab_rateid_case_id ON case_lab (rateid, case_id)']
