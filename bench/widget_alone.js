// The body of an async function run in the page by both terminal benchmarks, given `line`
// (one line of the flood, ending in "\n") and `count` (how many): the terminal widget alone,
// writing the same lines in 64 KB pieces, with up to 4 MB handed over and not yet parsed (the
// widget drops what is written beyond its own limit of 50 MB). Returns the seconds it took,
// as text.
const host = document.createElement("div");
host.style.cssText = "position:fixed;left:0;top:0;width:900px;height:600px;";
document.body.appendChild(host);
const term = new globalThis.Terminal({ scrollback: 5000, fontSize: 14, lineHeight: 1.2 });
term.open(host);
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
term.dispose();
host.remove();
return String(seconds);
