// The activity log reads a period of activities with their six detail rows and the deletion
// log of the same period: without these indexes each join walks a whole detail table.
export const ACTIVITY_INDEXES_KEY = 'create_activity_log_indexes_v1'

export const activityIndexStatements = [
  'CREATE INDEX IF NOT EXISTS idx_activity_act_datetime ON activity (act_datetime)',
  'CREATE INDEX IF NOT EXISTS idx_activity_discount_actid ON activity_discount (actid)',
  'CREATE INDEX IF NOT EXISTS idx_activity_patient_actid ON activity_patient (actid)',
  'CREATE INDEX IF NOT EXISTS idx_activity_rate_actid ON activity_rate (actid)',
  'CREATE INDEX IF NOT EXISTS idx_activity_referrer_actid ON activity_referrer (actid)',
  'CREATE INDEX IF NOT EXISTS idx_activity_referrer_case_change_actid ON activity_referrer_case_change (actid)',
  'CREATE INDEX IF NOT EXISTS idx_activity_new_case_discount_actid ON activity_new_case_discount (actid)',
  'CREATE INDEX IF NOT EXISTS idx_case_deletion_log_deleted_at ON case_deletion_log (deleted_at)',
]
