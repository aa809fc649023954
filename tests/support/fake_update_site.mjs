// A stand-in update site for the tests, over HTTPS on 127.0.0.1 with a throwaway CA made for
// this run.
//
//   node fake_update_site.mjs <dir>
// writes <dir>/ca.pem and prints one line: {"port":N,"ca":"<dir>/ca.pem"}. GET /<path> answers
// with <dir>/site/<path> (Content-Length set) or 404. <dir>/routes.json, read on every request,
// overrides paths: {"/x": {"status":302,"location":"…"}} or {"/x": {"file":"a.zip","chunked":true}}
// (a body sent in pieces without a declared length) or {"/x": {"status":500,"body":"…"}}.
import { existsSync, readFileSync } from "node:fs";
import https from "node:https";
import path from "node:path";
import { makeCertificates } from "./test_ca.mjs";

const dir = process.argv[2];
if (!dir) {
  console.error("usage: fake_update_site.mjs <dir>");
  process.exit(2);
}
makeCertificates(dir);
const site = path.join(dir, "site");

function routes() {
  const file = path.join(dir, "routes.json");
  return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : {};
}

const server = https.createServer(
  { key: readFileSync(path.join(dir, "server.key")), cert: readFileSync(path.join(dir, "server.pem")) },
  (req, res) => {
    const url = new URL(req.url, "https://127.0.0.1");
    const route = routes()[url.pathname] || {};
    if (route.location) {
      res.writeHead(route.status || 302, { Location: route.location });
      res.end();
      return;
    }
    if (route.body !== undefined) {
      res.writeHead(route.status || 200, { "Content-Type": "application/json" });
      res.end(route.body);
      return;
    }
    const file = path.join(site, route.file || url.pathname);
    if (!file.startsWith(site + path.sep) || !existsSync(file)) {
      res.writeHead(404);
      res.end("not found");
      return;
    }
    const data = readFileSync(file);
    if (route.chunked) {
      res.writeHead(200);
      const step = Math.max(1, Math.ceil(data.length / 4));
      for (let at = 0; at < data.length; at += step) res.write(data.subarray(at, at + step));
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Length": data.length });
    res.end(data);
  },
);
server.listen(0, "127.0.0.1", () => {
  console.log(JSON.stringify({ port: server.address().port, ca: path.join(dir, "ca.pem") }));
});
