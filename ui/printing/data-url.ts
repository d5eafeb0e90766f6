// An image's bytes as a data URL: the type, then the standard base64 text of all of them.
import { bytesToBase64 } from '../core/bridge'

export function dataUrl(mime: string, bytes: Uint8Array): string {
  return `data:${mime};base64,${bytesToBase64(bytes)}`
}
