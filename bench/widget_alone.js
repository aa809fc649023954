// The body of an async function run in the page by both terminal benchmarks, given `line`
// (one line of the flood, ending in "\n") and `count` (how many): the terminal widget alone,
// writing the same lines in 64 KB pieces, with up to 4 MB handed over and not yet parsed (the
// widget drops what is written beyond its own limit of 50 MB). Returns the seconds it took
// and the widget's size, as text: "<seconds> <columns>x<rows>".
//
// When the page shows a terminal tab, the widget takes its font, its rows and columns and its
// place, the tab hidden meanwhile: the same cells to draw each frame as the tab the end-to-end
// figure is measured in, and nothing else under them to paint again.
const live = document.querySelector('[data-testid="terminal-tab"][aria-hidden="false"] .xterm');
const liveRows = live?.querySelector(".xterm-rows");
const liveStyle = liveRows ? getComputedStyle(liveRows) : null;
const host = document.createElement("div");
const box = live ? live.getBoundingClientRect() : { left: 0, top: 0, width: 900, height: 600 };
host.style.cssText = `position:fixed;left:${box.left}px;top:${box.top}px;width:${box.width}px;height:${box.height}px;`;
const liveVisibility = live ? live.style.visibility : "";
if (live) live.style.visibility = "hidden";
document.body.appendChild(host);
const term = new globalThis.Terminal({
  scrollback: 5000,
  lineHeight: 1.2,
  fontSize: liveStyle ? parseFloat(liveStyle.fontSize) : 14,
  ...(liveStyle ? { fontFamily: liveStyle.fontFamily } : {}),
});
term.open(host);
if (live) {
  // Same font, so the same cell width: the tab's screen width over ours at 80 columns.
  const cell = host.querySelector(".xterm-screen").getBoundingClientRect().width / term.cols;
  const liveWidth = live.querySelector(".xterm-screen").getBoundingClientRect().width;
  term.resize(Math.max(2, Math.round(liveWidth / cell)), Math.max(1, liveRows.children.length));
}
const perChunk = Math.max(1, Math.floor(65536 / line.length));
const chunk = line.replace("\n", "\r\n").repeat(perChunk);
const pieces = Math.ceil(count / perChunk);
const start = performance.now();
const window = Math.max(1, Math.floor((4 << 20) / chunk.length));
await new Promise((resolve) => {
  let written = 0;
  let parsed = 0;
  const more = () => {
    while (written < pieces && written - parsed < window) {
      written += 1;
      term.write(chunk, () => {
        parsed += 1;
        if (parsed === pieces) resolve();
        else more();
      });
    }
  };
  more();
});
const seconds = (performance.now() - start) / 1000;
const size = `${term.cols}x${term.rows}`;
term.dispose();
host.remove();
if (live) live.style.visibility = liveVisibility;
return `${seconds} ${size}`;
