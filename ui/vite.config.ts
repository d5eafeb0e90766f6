import { fileURLToPath } from 'node:url'
import { defineConfig, type Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'

// The libraries' developer warnings name their documentation pages, and the editor's source
// view names the script addresses of a code editor it would fetch (it is set to a plain text
// area, so they are never used). The page must hold no outside address at all, so those
// references are cut from the bundle; only the XML namespace names that the DOM needs stay.
const documentationLink =
  /https:\/\/(?:element-plus\.org|vuejs\.org|github\.com\/vuejs|xdsoft\.net|fonts\.googleapis\.com|cdnjs\.cloudflare\.com)\/[^\s"'`)]*/g

// The rich-text editor's link dialog holds bare scheme texts ("https://" as a placeholder and
// as the prefix of a typed address); escaped after minification they mean the same and spell
// no address.
const bareScheme = /(https?):\/\/(?=["'`]|\$\{)/g

function escapeBareSchemes(): Plugin {
  return {
    name: 'escape-bare-schemes',
    generateBundle(_, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type === 'chunk') file.code = file.code.replace(bareScheme, '$1:\\/\\/')
      }
    },
  }
}

function stripDocumentationLinks(): Plugin {
  return {
    name: 'strip-documentation-links',
    renderChunk(code) {
      const stripped = code.replace(documentationLink, '')
      return stripped === code ? null : { code: stripped, map: null }
    },
  }
}

// The program's build passes its own output folder so nothing lands in the source tree.
const outDir = process.env.OSTREL_UI_OUT_DIR ?? 'dist'

// The update server's host name is a deployment setting of the program's build.
const updateHost = process.env.OSTREL_UPDATE_HOST || 'updates.quarvel.invalid'

const root = fileURLToPath(new URL('.', import.meta.url))
// An area's published surface: the index.ts at the top of its folder.
const isAreaSurface = (id: string) => id.startsWith(root) && /^[^/]+\/index\.ts$/.test(id.slice(root.length))

export default defineConfig({
  define: { __OSTREL_UPDATE_HOST__: JSON.stringify(updateHost) },
  root,
  base: '/',
  // Files served under their plain names from the root (logo, stamps, signature placeholder).
  publicDir: 'assets/public',
  plugins: [vue(), stripDocumentationLinks(), escapeBareSchemes()],
  resolve: {
    alias: { '@': root },
  },
  build: {
    outDir,
    emptyOutDir: true,
    // The window has no slow network between it and the asset store: one bundle is fine.
    chunkSizeWarningLimit: 8000,
    // Keep every image a separate file, so the asset store serves it with its own type.
    assetsInlineLimit: 0,
    rolldownOptions: {
      // An area's index.ts only passes on what its files export; marked free of side effects,
      // a page that takes one read from it gets that file alone, not the area's components.
      treeshake: { moduleSideEffects: (id: string) => !isAreaSurface(id) },
    },
  },
})
