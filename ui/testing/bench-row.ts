// A row of the `make bench` table on standard output (bench/bench.sh collects them):
//   BENCH <tab> figure <tab> ours <tab> anchor <tab> unit <tab> goal
// As info: the benchmarks drop the page's console.log lines (useBenchmarkDatabase).
export function benchRow(figure: string, ours: number, anchor: number, unit: string, goal = ''): void {
  console.info(['BENCH', figure, ours, anchor, unit, goal].join('\t'))
}

// The anchor of a list's handover: the same statement with the engine making every row and
// column (into a table of its own), none of them handed over.
export function rowsMadeAlone(query: string): string {
  return `WITH made AS MATERIALIZED (${query}) SELECT count(*) AS n FROM made`
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b)
  const middle = Math.floor(sorted.length / 2)
  return sorted.length % 2 ? (sorted[middle] ?? NaN) : ((sorted[middle - 1] ?? NaN) + (sorted[middle] ?? NaN)) / 2
}
