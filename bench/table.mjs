// A row of the `make bench` table, as the driver collects it:
//   BENCH <tab> figure <tab> ours <tab> anchor <tab> unit <tab> goal
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b)
  const middle = Math.floor(sorted.length / 2)
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2
}

export function row(figure, ours, anchor, unit, goal = '') {
  console.log(['BENCH', figure, ours, anchor, unit, goal].join('\t'))
}
