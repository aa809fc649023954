// The body of an async function run in the page by both terminal benchmarks, given `line`
// (one line of the flood, ending in "\n") and `count` (how many): the terminal widget alone,
// writing the same lines in 64 KB pieces. Returns the seconds it took, as text.
const host = document.createElement("div");
host.style.cssText = "position:fixed;left:0;top:0;width:900px;height:600px;";
document.body.appendChild(host);
const term = new globalThis.Terminal({ scrollback: 5000, fontSize: 14, lineHeight: 1.2 });
term.open(host);
const perChunk = Math.max(1, Math.floor(65536 / line.length));
const chunk = line.replace("\n", "\r\n").repeat(perChunk);
const pieces = Math.ceil(count / perChunk);
const start = performance.now();
await new Promise((resolve) => {
  for (let i = 0; i < pieces; i++) term.write(chunk, i === pieces - 1 ? resolve : undefined);
});
const seconds = (performance.now() - start) / 1000;
term.dispose();
host.remove();
return String(seconds);
