import { chooseTransport, pageHostToken, useTransport } from '../../core/bridge'

// A call made before the file has a page host (a module that opens a file as it loads) has no
// host to go to: the page's own choice would send it to happy-dom's address, port 3000. It is
// refused here; with a window handler or a host's token the page's own choice is made.
useTransport({
  call(cmd, args, rowsSoFar) {
    if (!window.webkit?.messageHandlers?.ostrel && !pageHostToken()) return Promise.reject(`no page host started for ${cmd}`)
    const chosen = chooseTransport()
    useTransport(chosen)
    return chosen.call(cmd, args, rowsSoFar)
  },
  watch: (event) => chooseTransport().watch(event),
})
