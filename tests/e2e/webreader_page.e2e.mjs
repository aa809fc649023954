// The web reader's page script (the PAGE_SCRIPT of skills/webreader.py) run in real Chromium on
// pages served from loopback: description fallbacks, navigation links versus all links, one
// entry per address, broken JSON-LD skipped, the cap on image descriptions.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import path from "node:path";
import { launchBrowser, screenshot, sourceDir } from "./lib/harness.mjs";

const reader = spawnSync(
  "python3",
  ["-P", "-c", "import sys; sys.path.insert(0, sys.argv[1]); import webreader; sys.stdout.write(webreader.PAGE_SCRIPT)",
   path.join(sourceDir, "skills")],
  { encoding: "utf8" },
);
assert.equal(reader.status, 0, reader.stderr);
const pageScript = reader.stdout;

const longAlt = (n) => `A photograph of the harbour at dawn, number ${String(n).padStart(2, "0")}`;
const pages = {
  "/full": `<!doctype html><html><head><title>Harbour Co — Home</title>
    <meta property="og:description" content="Boats and more.">
    <meta property="og:image" content="https://cdn.test/og.png">
    <script type="application/ld+json">{"@type": "Organization", "name": "Harbour Co"}</script>
    <script type="application/ld+json">{"broken": </script>
    <script type="application/ld+json">[{"@type": "Offer", "price": 3}]</script>
    </head><body>
    <header><a href="/">Home</a></header>
    <nav><a href="/about">About</a> <a href="/pricing">Pricing</a> <a href="/about">About us</a>
      <a href="/long">${"x".repeat(100)}</a> <a href="/blank">   </a></nav>
    <div role="navigation"><a href="https://elsewhere.test/x">  Partner  </a></div>
    <main><h1>Welcome aboard</h1><p>We sail daily.</p>
      <a href="/contact">Contact</a> <a href="/pricing">Prices again</a>
      <a href="/story">${"y".repeat(150)}</a> <a>no address</a>
      ${Array.from({ length: 25 }, (_, i) => `<img src="/i${i}.png" alt="${longAlt(i + 1)}">`).join("")}
      <img src="/s.png" alt="short"><img src="/n.png">
      <p style="display:none">hidden words</p>
    </main></body></html>`,
  "/meta": `<!doctype html><html><head><title>Meta</title>
    <meta name="description" content="Plain description.">
    <meta property="og:description" content="Open Graph description."></head><body>Text</body></html>`,
  "/bare": `<!doctype html><html><head></head><body></body></html>`,
};

const server = createServer((req, res) => {
  const body = pages[req.url];
  res.writeHead(body ? 200 : 404, { "Content-Type": "text/html; charset=utf-8" });
  res.end(body ?? "not found");
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}`;

let browser;
try {
  browser = await launchBrowser();
  const page = await browser.newPage();
  const read = async (p) => {
    await page.goto(base + p, { waitUntil: "load" });
    // Python's evaluate calls an expression that is a function; the JavaScript client needs the call
    // written out.
    return page.evaluate(`(${pageScript})()`);
  };

  const full = await read("/full");
  assert.equal(full.title, "Harbour Co — Home");
  assert.equal(full.meta_description, "Boats and more.");
  assert.equal(full.og_image, "https://cdn.test/og.png");
  assert.match(full.text, /Welcome aboard\s+We sail daily\./);
  assert.ok(!full.text.includes("hidden words"), "hidden text was read");
  assert.deepEqual(full.nav_links, [
    { text: "Home", href: `${base}/` },
    { text: "About us", href: `${base}/about` },
    { text: "Pricing", href: `${base}/pricing` },
    { text: "Partner", href: "https://elsewhere.test/x" },
  ]);
  assert.deepEqual(full.all_links.map((l) => l.href), [
    `${base}/`, `${base}/about`, `${base}/pricing`, `${base}/long`, "https://elsewhere.test/x",
    `${base}/contact`, `${base}/story`,
  ]);
  assert.equal(full.all_links.find((l) => l.href === `${base}/pricing`).text, "Prices again");
  assert.equal(full.all_links.find((l) => l.href === `${base}/story`).text, "y".repeat(120));
  assert.deepEqual(full.structured_data, [
    { "@type": "Organization", name: "Harbour Co" },
    [{ "@type": "Offer", price: 3 }],
  ]);
  assert.deepEqual(full.image_descriptions, Array.from({ length: 20 }, (_, i) => longAlt(i + 1)));
  await screenshot(page, "webreader-page");

  const meta = await read("/meta");
  assert.equal(meta.meta_description, "Plain description.");
  assert.equal(meta.og_image, "");

  const bare = await read("/bare");
  assert.deepEqual(bare, {
    title: "", meta_description: "", og_image: "", text: "", nav_links: [], all_links: [],
    structured_data: [], image_descriptions: [],
  });
  console.log("ok - webreader page script");
} catch (err) {
  console.error(`not ok - webreader page script\n${err?.stack ?? err}`);
  process.exitCode = 1;
} finally {
  await browser?.close();
  server.close();
}
