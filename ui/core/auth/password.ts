// Stored form: "pbkdf2-sha256$<iterations>$<salt, base64>$<digest, base64>".
// A value without the marker is legacy clear text from an older database.
const SCHEME_MARKER = 'pbkdf2-sha256$'
const ITERATIONS = 600_000
const SALT_BYTES = 16
const DIGEST_BYTES = 32
// Stored counts outside these bounds are refused: weaker ones are not trusted, and a
// tampered huge count would hang the sign-in.
const MIN_ITERATIONS = ITERATIONS
const MAX_ITERATIONS = 10 * ITERATIONS

export interface PasswordCheck {
  matches: boolean
  // The stored value is clear text that matched: the caller stores hashPassword of it.
  needsRewrite: boolean
}

function toBase64(bytes: Uint8Array): string {
  let text = ''
  for (const byte of bytes) text += String.fromCharCode(byte)
  return btoa(text)
}

function fromBase64(text: string): Uint8Array | null {
  if (!/^[A-Za-z0-9+/]+={0,2}$/.test(text) || text.length % 4 !== 0) return null
  try {
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0))
  } catch {
    return null
  }
}

async function derive(password: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits'])
  const bits = await crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations },
    key,
    DIGEST_BYTES * 8,
  )
  return new Uint8Array(bits)
}

// Compares every byte whatever the first difference, so timing says nothing about the digest.
function constantTimeEqual(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false
  let difference = 0
  for (let i = 0; i < a.length; i++) difference |= a[i] ^ b[i]
  return difference === 0
}

export function isHashedPassword(stored: string): boolean {
  return stored.startsWith(SCHEME_MARKER)
}

export async function hashPassword(password: string): Promise<string> {
  const salt = crypto.getRandomValues(new Uint8Array(SALT_BYTES))
  const digest = await derive(password, salt, ITERATIONS)
  return `${SCHEME_MARKER}${ITERATIONS}$${toBase64(salt)}$${toBase64(digest)}`
}

export async function verifyPassword(password: string, stored: string | null | undefined): Promise<PasswordCheck> {
  const value = stored ?? ''
  if (!isHashedPassword(value)) {
    const matches = value !== '' && value === password
    return { matches, needsRewrite: matches }
  }
  const parts = value.slice(SCHEME_MARKER.length).split('$')
  if (parts.length !== 3 || !/^\d{1,8}$/.test(parts[0])) return { matches: false, needsRewrite: false }
  const iterations = Number(parts[0])
  const salt = fromBase64(parts[1])
  const digest = fromBase64(parts[2])
  if (iterations < MIN_ITERATIONS || iterations > MAX_ITERATIONS || !salt || salt.length < SALT_BYTES || !digest || digest.length !== DIGEST_BYTES) {
    return { matches: false, needsRewrite: false }
  }
  const typed = await derive(password, salt, iterations)
  return { matches: constantTimeEqual(typed, digest), needsRewrite: false }
}
