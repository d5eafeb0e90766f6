import type { Connection } from '../db/layer'
import { executeAll } from './statements'

function ids(...spans: Array<number | [number, number]>): number[] {
  return spans.flatMap((span) => {
    if (typeof span === 'number') return [span]
    const [from, to] = span
    return Array.from({ length: to - from + 1 }, (_, i) => from + i)
  })
}

// Default texts shared by several parameters of the seed catalogue.
const SHARED_DEFAULTS: Array<[text: string, paramIds: number[]]> = [
  ['Negative', ids([193, 195], [238, 249], 253, 264, [272, 274], 280, 281, 288, [378, 384])],
  ['Nil', ids(255, [268, 270], 278, 279, [282, 287], [301, 303])],
  ['', ids(143, 162, 165, 236, 237, 310, 395, 396)],
  ['10', ids(140, 252, 298, 372)],
  ['80', ids(205, 319, 391)],
  ['25', ids(211, 293, 326)],
  ['5.0', ids(225, 311, 325)],
  ['Absent', ids([261, 263])],
  ['15', ids(297, 327, 385)],
  ['7500', ids(128, 200)],
  ['60', ids(129, 295)],
  ['30', ids(130, 334)],
  ['3', ids(131, 254)],
  ['4.5', ids(134, 163)],
  ['5', ids(139, 196)],
  ['13', ids(201, 202)],
  ['110', ids(206, 328)],
  ['160', ids(217, 221)],
  ['50', ids(218, 393)],
  ['4.0', ids(226, 390)],
  ['30.5', ids(228, 333)],
  ['1.4', ids(229, 304)],
  ['89.5', ids(230, 305)],
  ['2.4', ids(231, 306)],
  ['3.1', ids(232, 307)],
  ['13.1', ids(233, 308)],
]

const SINGLE_DEFAULTS: Array<[paramId: number, text: string]> = [
  [126, '14.5'], [132, '6'], [133, '1'], [135, '2'], [136, '0.3'], [137, '0.6'], [138, '0.1'], [141, '2.8'],
  [164, '6.5'], [197, '45'], [199, '92'], [203, '1.0'], [207, '105'], [208, '5.4'], [210, '0.9'], [212, '0.7'],
  [213, '0.2'], [215, '26.5'], [216, '15.5'], [222, '9.7'], [224, '4.3'], [234, '65'], [235, '561'],
  [250, 'Non Reactive'], [251, '75'], [256, 'Random'], [257, 'Pale Yellow'], [258, 'Clear'], [259, '1.020'],
  [260, '6.0'], [265, '0-1'], [266, '1-2'], [267, 'Few'], [271, 'None'], [276, 'Brown'], [277, 'Formed'],
  [289, '2.5'], [290, 'Greyish White'], [291, '7.6'], [292, 'Lab'], [294, 'Present'], [296, '40'], [299, '35'],
  [300, '20'], [309, '210'], [313, '9.3'], [314, '42.5'], [317, '12.4'], [320, '6.2'], [322, '195'], [323, 'G1'],
  [324, '141'], [371, '112.5'], [373, '175'], [374, '1.5'], [375, '345'], [386, '12'], [387, '550'], [388, '18'],
  [389, '2.0'], [392, '0.5'], [394, 'Gram Stain'],
]

// Typical results for parameters whose stored default merely repeats their reference range.
export const referenceDefaultRepairs: Array<[paramId: number, text: string]> = [
  ...SHARED_DEFAULTS.flatMap(([text, paramIds]) => paramIds.map((id): [number, string] => [id, text])),
  ...SINGLE_DEFAULTS,
].sort((a, b) => a[0] - b[0])

// The default is replaced only while it still equals the latest range's words or the midpoint of
// its limits as the engine writes a real number (4000 and 11000 give "7500.0", not "7500").
const REPAIR_STATEMENT = `UPDATE parameters SET default_result = ?
WHERE paramid = ?
  AND EXISTS (
    SELECT 1 FROM numeric_range
    WHERE numeric_range.numeric_range_id = (
        SELECT MAX(latest_range.numeric_range_id)
        FROM numeric_range AS latest_range
        WHERE latest_range.paramid = parameters.paramid)
      AND (
        (TRIM(COALESCE(numeric_range.in_words, '')) <> ''
          AND TRIM(COALESCE(parameters.default_result, '')) = TRIM(COALESCE(numeric_range.in_words, '')))
        OR (numeric_range.lower_value IS NOT NULL AND numeric_range.upper_value IS NOT NULL
          AND TRIM(COALESCE(parameters.default_result, '')) = CAST(ROUND(
            (CAST(numeric_range.lower_value AS REAL) + CAST(numeric_range.upper_value AS REAL)) / 2, 2) AS TEXT))))`

export async function repairReferenceDefaults(connection: Connection): Promise<void> {
  await executeAll(
    connection,
    referenceDefaultRepairs.map(([paramId, text]) => ({ sql: REPAIR_STATEMENT, values: [text.trim(), paramId] })),
  )
}
