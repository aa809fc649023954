// A stand-in account service for the tests, over HTTPS on 127.0.0.1 with a throwaway CA made
// for this run.
//
//   node fake_account_service.mjs <dir>
// writes <dir>/ca.pem (the CA to trust) and prints one line: {"port":N,"ca":"<dir>/ca.pem"}.
//
// It behaves like a small real service (users, tokens, a browser sign-in completed by visiting
// the auth_url, devices) and checks that a poll's code_verifier hashes to the flow's challenge.
// Tests steer it over the same server:
//   POST /__test/script   {"path":"/auth/login","answers":[{"status":502,"body":"…","delayMs":0,"hang":false}]}
//                         queued answers for a path (query ignored), used before the default behaviour
//   POST /__test/state    {"state":"a&b #c"}   the state of the next browser sign-in
//   POST /__test/user     {"email","password","name"}   adds a user
//   GET  /__test/requests every request so far: method, path, headers, raw body, verifierOk
//   POST /__test/reset    forgets requests and scripts
import { createHash, randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import https from "node:https";
import path from "node:path";
import { makeCertificates } from "./test_ca.mjs";

const dir = process.argv[2];
if (!dir) {
  console.error("usage: fake_account_service.mjs <dir>");
  process.exit(2);
}

makeCertificates(dir);

const users = new Map(); // email -> {id, email, name, password}
const tokens = new Map(); // token -> email
const flows = new Map(); // state -> {challenge, provider, token|null}
const scripts = new Map(); // path -> [answer]
const requests = [];
const devices = [];
let nextState = null;
let port = 0;

function newToken() {
  return "tok_" + randomBytes(18).toString("base64url");
}

function userRecord(u) {
  return { id: u.id, email: u.email, name: u.name, email_verified: true, plan_id: 1, created_at: "2026-01-02T03:04:05Z" };
}

function send(res, status, body) {
  const text = typeof body === "string" ? body : JSON.stringify(body);
  res.writeHead(status, { "Content-Type": "application/json" });
  res.end(text);
}

function bearerUser(req) {
  const auth = req.headers.authorization ?? "";
  if (!auth.startsWith("Bearer ")) return null;
  const email = tokens.get(auth.slice(7));
  return email ? users.get(email) : null;
}

function parseJson(raw) {
  try {
    return JSON.parse(raw);
  } catch {
    return null;
  }
}

function serviceAnswer(req, url, raw, record, res) {
  const body = parseJson(raw) ?? {};
  switch (`${req.method} ${url.pathname}`) {
    case "POST /auth/register": {
      if (users.has(body.email)) return send(res, 409, { error: "email already registered" });
      const u = { id: `u${users.size + 1}`, email: body.email, name: body.name, password: body.password };
      users.set(u.email, u);
      const token = newToken();
      tokens.set(token, u.email);
      return send(res, 200, { token, user: userRecord(u) });
    }
    case "POST /auth/login": {
      const u = users.get(body.email);
      if (!u || u.password !== body.password) return send(res, 401, { error: "invalid email or password" });
      const token = newToken();
      tokens.set(token, u.email);
      return send(res, 200, { token, user: userRecord(u) });
    }
    case "POST /auth/oauth/start": {
      const state = nextState ?? randomBytes(12).toString("hex");
      nextState = null;
      flows.set(state, { challenge: body.code_challenge, provider: body.provider, token: null });
      const authUrl = `https://127.0.0.1:${port}/oauth/authorize?state=${encodeURIComponent(state)}`;
      return send(res, 200, { auth_url: authUrl, state });
    }
    case "GET /oauth/authorize": {
      // The browser's visit: signs in (creating the provider's user on first use) and completes the flow.
      const flow = flows.get(url.searchParams.get("state") ?? "");
      if (!flow) return send(res, 404, { error: "unknown sign-in" });
      const email = `${flow.provider}-user@example.com`;
      if (!users.has(email)) users.set(email, { id: `u${users.size + 1}`, email, name: "Browser User", password: null });
      flow.token = newToken();
      tokens.set(flow.token, email);
      res.writeHead(200, { "Content-Type": "text/plain" });
      return res.end("signed in; you can close this window");
    }
    case "GET /auth/oauth/poll": {
      const flow = flows.get(url.searchParams.get("state") ?? "");
      if (!flow) return send(res, 404, { error: "unknown sign-in" });
      const verifier = url.searchParams.get("code_verifier") ?? "";
      record.verifierOk = createHash("sha256").update(verifier).digest("base64url") === flow.challenge;
      if (!record.verifierOk) return send(res, 400, { error: "code verifier does not match" });
      if (!flow.token) return send(res, 200, { status: "pending" });
      return send(res, 200, { status: "complete", token: flow.token });
    }
    case "GET /user/me": {
      const u = bearerUser(req);
      if (!u) return send(res, 401, { error: "unauthorized" });
      return send(res, 200, {
        user: userRecord(u),
        plan: { id: 1, name: "Free", price_cents: 0, storage_limit_gb: 5 },
        storage: { bytes_stored: 1024, last_checked_at: null },
      });
    }
    case "POST /auth/logout": {
      const auth = req.headers.authorization ?? "";
      tokens.delete(auth.slice(7));
      return send(res, 200, { ok: true });
    }
    case "POST /user/devices": {
      if (!bearerUser(req)) return send(res, 401, { error: "unauthorized" });
      devices.push(body);
      return send(res, 201, { ok: true });
    }
    default:
      return send(res, 404, { error: "not found" });
  }
}

function control(req, url, raw, res) {
  const body = parseJson(raw) ?? {};
  switch (`${req.method} ${url.pathname}`) {
    case "POST /__test/script":
      scripts.set(body.path, [...(scripts.get(body.path) ?? []), ...(body.answers ?? [])]);
      return send(res, 200, {});
    case "POST /__test/state":
      nextState = body.state;
      return send(res, 200, {});
    case "POST /__test/user":
      users.set(body.email, { id: `u${users.size + 1}`, email: body.email, name: body.name ?? "", password: body.password });
      return send(res, 200, {});
    case "GET /__test/requests":
      return send(res, 200, requests);
    case "POST /__test/reset":
      requests.length = 0;
      scripts.clear();
      return send(res, 200, {});
    default:
      return send(res, 404, { error: "no such control" });
  }
}

const server = https.createServer(
  { key: readFileSync(path.join(dir, "server.key")), cert: readFileSync(path.join(dir, "server.pem")) },
  (req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const raw = Buffer.concat(chunks).toString("utf8");
      const url = new URL(req.url, "https://127.0.0.1");
      if (url.pathname.startsWith("/__test/")) return control(req, url, raw, res);
      const record = { method: req.method, path: req.url, headers: req.headers, body: raw };
      requests.push(record);
      const queued = scripts.get(url.pathname);
      const answer = queued?.shift();
      if (!answer) return serviceAnswer(req, url, raw, record, res);
      if (answer.hang) return; // never answers: the client must give up or be cancelled
      setTimeout(() => {
        res.writeHead(answer.status ?? 200, { "Content-Type": "application/json" });
        res.end(typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body ?? {}));
      }, answer.delayMs ?? 0);
    });
  },
);

server.listen(0, "127.0.0.1", () => {
  port = server.address().port;
  console.log(JSON.stringify({ port, ca: path.join(dir, "ca.pem") }));
});
process.on("SIGTERM", () => process.exit(0));
