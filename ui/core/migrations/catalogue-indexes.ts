// Indexes for the catalogue steps that run at every open: their deletes by panel, by parameter
// and by rate link would otherwise scan the whole table once per row they rewrite.
export const CATALOGUE_INDEXES_KEY = 'create_catalogue_step_indexes_v1'

export const catalogueIndexStatements = [
  'CREATE INDEX IF NOT EXISTS idx_numeric_range_paramid ON numeric_range (paramid)',
  'CREATE INDEX IF NOT EXISTS idx_panel_test_panel_id ON panel_test (panel_id)',
  'CREATE INDEX IF NOT EXISTS idx_rate_panel_panel_id ON rate_panel (panel_id)',
  'CREATE INDEX IF NOT EXISTS idx_rate_test_rateid_testid ON rate_test (rateid, testid)',
]

// The catalogue steps' deletes of a test's parameters would otherwise walk the whole table at
// every open. (The price list keeps its walk of the price-list scope repair: an index on its scope
// would change the order the price lists' statements give their rows in.)
export const OPEN_STEP_INDEXES_KEY = 'create_open_step_indexes_v1'

export const openStepIndexStatements = ['CREATE INDEX IF NOT EXISTS idx_parameters_testid ON parameters (testid)']
