// The seed of a test's random choices: a fixed default, so that every run draws the same,
// printed with how to repeat it; OSTREL_SEED picks another.
export function testSeed(what: string, fallback = 1): number {
  const given = process.env.OSTREL_SEED
  const seed = given !== undefined && given.trim() !== '' && Number.isFinite(Number(given)) ? Number(given) : fallback
  console.log(`${what}: seed ${seed} (OSTREL_SEED=${seed} repeats it)`)
  return seed
}
