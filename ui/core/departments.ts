// The laboratory's departments, in the order every per-department list keeps (money rows, rate
// lists, bill lines).
export const DEPARTMENTS = ['lab', 'usg', 'xray', 'digitalxray', 'outsource', 'ecg', 'ctscan', 'mri'] as const
export type Department = (typeof DEPARTMENTS)[number]
