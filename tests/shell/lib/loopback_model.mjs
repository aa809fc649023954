// A tiny stand-in for the model services the AI command-line tools talk to, on 127.0.0.1 only:
// the Messages API (Claude CLI) and the Responses API (Codex CLI), both streamed. Every request
// body is appended to the log as one JSON line, so tests can see exactly what a tool sent.
// Usage: node loopback_model.mjs <request-log> ; prints "port <n>" once listening.
import { appendFileSync } from "node:fs";
import { createServer } from "node:http";

const log = process.argv[2];
const REPLY = "loopback reply";

function sse(res, events) {
  res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
  for (const [name, data] of events) res.write(`event: ${name}\ndata: ${JSON.stringify(data)}\n\n`);
  res.end();
}

function anthropic(req, body, res) {
  const message = {
    id: "msg_loopback",
    type: "message",
    role: "assistant",
    model: body.model ?? "loopback",
    content: [],
    stop_reason: null,
    stop_sequence: null,
    usage: { input_tokens: 1, output_tokens: 1 },
  };
  if (!body.stream) {
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({ ...message, content: [{ type: "text", text: REPLY }], stop_reason: "end_turn" }));
    return;
  }
  sse(res, [
    ["message_start", { type: "message_start", message }],
    ["content_block_start", { type: "content_block_start", index: 0, content_block: { type: "text", text: "" } }],
    ["content_block_delta", { type: "content_block_delta", index: 0, delta: { type: "text_delta", text: REPLY } }],
    ["content_block_stop", { type: "content_block_stop", index: 0 }],
    [
      "message_delta",
      { type: "message_delta", delta: { stop_reason: "end_turn", stop_sequence: null }, usage: { output_tokens: 1 } },
    ],
    ["message_stop", { type: "message_stop" }],
  ]);
}

function openai(body, res) {
  const item = {
    type: "message",
    role: "assistant",
    id: "msg_loopback",
    status: "completed",
    content: [{ type: "output_text", text: REPLY, annotations: [] }],
  };
  const usage = {
    input_tokens: 1,
    input_tokens_details: null,
    output_tokens: 1,
    output_tokens_details: null,
    total_tokens: 2,
  };
  sse(res, [
    ["response.created", { type: "response.created", response: { id: "resp_loopback" } }],
    ["response.output_item.added", { type: "response.output_item.added", output_index: 0, item }],
    [
      "response.output_text.delta",
      { type: "response.output_text.delta", item_id: "msg_loopback", output_index: 0, content_index: 0, delta: REPLY },
    ],
    ["response.output_item.done", { type: "response.output_item.done", output_index: 0, item }],
    ["response.completed", { type: "response.completed", response: { id: "resp_loopback", usage } }],
  ]);
}

const server = createServer((req, res) => {
  const chunks = [];
  req.on("data", (c) => chunks.push(c));
  req.on("end", () => {
    const text = Buffer.concat(chunks).toString("utf8");
    let body = {};
    try {
      body = text ? JSON.parse(text) : {};
    } catch {
      body = { unparsed: text };
    }
    appendFileSync(log, JSON.stringify({ method: req.method, url: req.url, body }) + "\n");
    if (req.method === "POST" && req.url.startsWith("/v1/messages")) return anthropic(req, body, res);
    if (req.method === "POST" && req.url.startsWith("/v1/responses")) return openai(body, res);
    res.writeHead(200, { "content-type": "application/json" });
    res.end(req.method === "HEAD" ? undefined : "{}");
  });
});
server.listen(0, "127.0.0.1", () => console.log(`port ${server.address().port}`));
