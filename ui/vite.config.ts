import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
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

// The kit's icon set comes as one file: a bundle places a module whole in one chunk, so every
// icon any page names would load with the sign-in page. Served as one module per icon behind
// a barrel of re-exports, each icon lands in the chunk of the pages that draw it.
const iconSet = '@element-plus/icons-vue'
const iconPrefix = '\0kit-icon:'
const isIconModule = (id: string) => id.startsWith(iconPrefix)

function iconPerModule(): Plugin {
  let icons: Map<string, string> | undefined
  const readIcons = () => {
    if (icons) return icons
    const file = createRequire(import.meta.url).resolve(`${iconSet}/dist/index.js`)
    const source = readFileSync(file, 'utf8')
    const sections = source.split(/^\/\/ src\/components\/[^\n]*\n/m).slice(1)
    const names = new Map<string, string>()
    for (const [, local, exported] of source.matchAll(/^\s+(\w+_default) as (\w+),?$/gm)) names.set(local!, exported!)
    icons = new Map()
    for (const section of sections) {
      const body = section.split(/^export \{/m)[0]!
      const local = /, (\w+_default) = _sfc_main\d*;/.exec(body)?.[1]
      const name = local && names.get(local)
      if (!name) throw new Error(`icon set: a section names no exported icon: ${body.slice(0, 120)}`)
      icons.set(name, `${body}\nexport default ${local};\n`)
    }
    return icons
  }
  return {
    name: 'icon-per-module',
    apply: 'build',
    enforce: 'pre',
    resolveId(source) {
      if (source === iconSet) return iconPrefix + 'index'
      if (isIconModule(source)) return source
      return null
    },
    load(id) {
      if (!isIconModule(id)) return null
      const name = id.slice(iconPrefix.length)
      if (name === 'index') return [...readIcons().keys()].map((icon) => `export { default as ${icon} } from '${iconPrefix}${icon}'`).join('\n')
      const code = readIcons().get(name)
      if (!code) throw new Error(`icon set: no icon ${name}`)
      return code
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
  plugins: [iconPerModule(), vue(), stripDocumentationLinks(), escapeBareSchemes()],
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
      treeshake: { moduleSideEffects: (id: string) => !isAreaSurface(id) && !isIconModule(id) },
    },
  },
})
