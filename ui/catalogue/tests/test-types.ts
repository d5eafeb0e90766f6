// The four kinds of test and how the editor names them.
export const TEST_TYPE_CARDS = [
  {
    type: 'single-parameter', name: 'Single Parameter', label: 'One reported value',
    description: 'Best for a test that produces one main result.', examples: 'HB, TLC',
  },
  {
    type: 'multi-parameter', name: 'Multi Parameter', label: 'Multiple reported values',
    description: 'Add several related results under a single test.', examples: 'DLC, Blood Group',
  },
  {
    type: 'multi-parameter-nested', name: 'Nested Parameters', label: 'Results in grouped sections',
    description: 'Organize a detailed test into clear parameter groups.', examples: 'Urine Routine, Semen Examination',
  },
  {
    type: 'document', name: 'Document Report', label: 'Rich-text narrative report',
    description: 'Create a fully editable formatted report with a test title.', examples: 'FNAC, Histopathology, Culture & Sensitivity',
  },
]

export function editorTypeLabel(type: string): string {
  return TEST_TYPE_CARDS.find((card) => card.type === type)?.name ?? 'Test'
}
