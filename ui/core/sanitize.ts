// The one sanitizer of stored HTML (interpretations, notes, report bodies, templates, footers):
// what a page renders keeps its formatting, tables, inline styles and the form fields of
// report templates, and loses scripts, event handlers and script addresses.
import DOMPurify from 'dompurify'

const CONFIG = {
  // A leading <style> or form field stays where it is instead of moving into a <head>.
  FORCE_BODY: true,
  // Links that the editor writes open elsewhere.
  ADD_ATTR: ['target'],
  FORBID_TAGS: ['script', 'iframe', 'object', 'embed', 'frame', 'frameset', 'base', 'meta', 'link'],
}

export function sanitizeHtml(html: unknown): string {
  const text = String(html ?? '')
  if (text === '') return ''
  return DOMPurify.sanitize(text, CONFIG) as string
}
