// A stand-in model server for the agents' own command-line tools: just enough of the Anthropic Messages API and
// of the OpenAI Responses API for a short scripted session, with distinctive usage figures on every reply so a
// reader of the logs can be checked against what was really sent.
//
// A conversation is picked by a marker the prompt carries ("[fixture:<name>]"); its replies come in order, one per
// assistant turn already in the request. Requests without a marker (titles, quota checks, summaries) get a short
// harmless answer and are only counted.
import { createServer } from "node:http";

const SIDE_USAGE = { input_tokens: 7, output_tokens: 1 };

/** The marker of a scripted conversation in a request's text, or null. */
function markerIn(value) {
  const match = /\[fixture:([a-z0-9-]+)\]/.exec(JSON.stringify(value ?? ""));
  return match ? match[1] : null;
}

function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    request.on("error", reject);
  });
}

function sendJSON(response, status, value, headers = {}) {
  response.writeHead(status, { "content-type": "application/json", ...headers });
  response.end(JSON.stringify(value));
}

function sse(response, headers = {}) {
  response.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache", ...headers });
  return (event, data) => response.write(`event: ${event}\ndata: ${JSON.stringify(data)}\n\n`);
}

// --- Anthropic Messages -------------------------------------------------------------------------------------------

/** Which scripted reply a Messages request asks for: its conversation's marker and how far it has gone. */
function anthropicTurn(body) {
  const messages = Array.isArray(body.messages) ? body.messages : [];
  const first = messages.find((message) => message.role === "user");
  const name = markerIn(first?.content);
  // Side requests (a title, a summary) quote the conversation in a single user message; a scripted turn of our
  // own always has the tools it may call.
  if (!name || !Array.isArray(body.tools) || body.tools.length === 0) {
    return null;
  }
  // Claude Code's /compact asks for a summary of the conversation so far, in a last user message of its own.
  const last = messages[messages.length - 1];
  const compacting = last?.role === "user" && /<summary>/.test(JSON.stringify(last.content ?? ""));
  return { name, index: messages.filter((message) => message.role === "assistant").length, compacting };
}

function anthropicMessage(reply, model) {
  return {
    id: reply.id,
    type: "message",
    role: "assistant",
    model,
    content: reply.content,
    stop_reason: reply.stop_reason,
    stop_sequence: null,
    usage: { ...reply.usage },
  };
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Events come a little apart, as from the real service, so a client that writes a block as soon as it ends does so
// before the reply's last figures arrive.
const EVENT_GAP_MS = 120;

async function streamAnthropic(response, reply, model) {
  const events = [];
  const send = (event, data) => events.push([event, data]);
  // As the real service does: the prompt's figures at the start, one output token so far, the rest at the end.
  send("message_start", {
    type: "message_start",
    message: { ...anthropicMessage(reply, model), content: [], stop_reason: null,
               usage: { ...reply.usage, output_tokens: 1 } },
  });
  send("ping", { type: "ping" });
  reply.content.forEach((block, index) => {
    if (block.type === "text") {
      send("content_block_start", { type: "content_block_start", index, content_block: { type: "text", text: "" } });
      send("content_block_delta", { type: "content_block_delta", index,
                                    delta: { type: "text_delta", text: block.text } });
    } else if (block.type === "tool_use") {
      send("content_block_start", { type: "content_block_start", index,
                                    content_block: { type: "tool_use", id: block.id, name: block.name, input: {} } });
      send("content_block_delta", { type: "content_block_delta", index,
                                    delta: { type: "input_json_delta", partial_json: JSON.stringify(block.input) } });
    }
    send("content_block_stop", { type: "content_block_stop", index });
  });
  send("message_delta", { type: "message_delta", delta: { stop_reason: reply.stop_reason, stop_sequence: null },
                          usage: { output_tokens: reply.usage.output_tokens } });
  send("message_stop", { type: "message_stop" });
  const write = sse(response, { "request-id": `req_${reply.id}` });
  for (const [event, data] of events) {
    write(event, data);
    await pause(EVENT_GAP_MS);
  }
  response.end();
}

function sideReply(count) {
  return { id: `msg_side_${String(count).padStart(3, "0")}`, content: [{ type: "text", text: "Fixture session" }],
           stop_reason: "end_turn", usage: { ...SIDE_USAGE } };
}

// --- OpenAI Responses ---------------------------------------------------------------------------------------------

function responsesTurn(body) {
  const input = Array.isArray(body.input) ? body.input : [];
  const name = markerIn(input.filter((item) => item.role === "user"));
  if (!name) {
    return null;
  }
  // One reply per model call already answered: each tool output or assistant message the request sends back.
  const turns = input.filter((item) => item.type === "function_call_output" || item.type === "custom_tool_call_output"
                                       || (item.role === "assistant" && item.type === "message")).length;
  return { name, index: turns };
}

/** The headers Codex turns into a token count's `rate_limits`. */
export function rateLimitHeaders(limits) {
  const headers = {};
  for (const [window, value] of Object.entries(limits ?? {})) {
    headers[`x-codex-${window}-used-percent`] = String(value.used_percent);
    headers[`x-codex-${window}-window-minutes`] = String(value.window_minutes);
    headers[`x-codex-${window}-reset-at`] = String(value.resets_at);
  }
  return headers;
}

function streamResponses(response, reply, model) {
  const send = sse(response, rateLimitHeaders(reply.rate_limits));
  const created = { id: reply.id, object: "response", created_at: 1700000000, model, status: "in_progress",
                    output: [] };
  send("response.created", { type: "response.created", response: created });
  reply.output.forEach((item, output_index) => {
    send("response.output_item.added", { type: "response.output_item.added", output_index,
                                         item: item.type === "message" ? { ...item, content: [] } : item });
    if (item.type === "message") {
      const text = item.content.map((part) => part.text).join("");
      send("response.output_text.delta", { type: "response.output_text.delta", item_id: item.id, output_index,
                                           content_index: 0, delta: text });
    }
    send("response.output_item.done", { type: "response.output_item.done", output_index, item });
  });
  const usage = reply.usage;
  send("response.completed", {
    type: "response.completed",
    response: { ...created, status: "completed", output: reply.output,
                usage: { input_tokens: usage.input_tokens,
                         input_tokens_details: { cached_tokens: usage.cached_tokens },
                         output_tokens: usage.output_tokens,
                         output_tokens_details: { reasoning_tokens: usage.reasoning_tokens },
                         total_tokens: usage.input_tokens + usage.output_tokens } },
  });
  response.end();
}

// --- The server ---------------------------------------------------------------------------------------------------

/**
 * Starts the stand-in on 127.0.0.1 and a random port. `scripts` maps a conversation's name to
 * `{ replies: [...], after(index), summary }` — `after` answers any turn past the scripted ones, `summary` is the text
 * a /compact request is answered with (not one of the conversation's replies); a reply's `delay_ms` holds
 * it back, to settle which of two threads is answered first, and a Messages reply with a `status` is that HTTP error
 * with `error` as its body. Returns
 * `{ port, close(), sent(name), side(), compactions(), requests }`.
 */
export async function startStandIn(scripts) {
  const sent = new Map();
  const requests = [];
  let sideCount = 0;

  const compactions = [];
  const replyFor = (turn) => {
    const script = scripts[turn.name];
    if (!script) {
      return null;
    }
    if (turn.compacting && script.summary) {
      // The summary the conversation goes on from: it names the conversation the turns after it are scripted by.
      const reply = { id: `msg_compact_${String(compactions.length + 1).padStart(2, "0")}`,
                      content: [{ type: "text", text: `<analysis>Fixture.</analysis>\n<summary>${script.summary}</summary>` }],
                      stop_reason: "end_turn", usage: { input_tokens: 900, output_tokens: 40 } };
      compactions.push(reply);
      return reply;
    }
    const reply = script.replies[turn.index] ?? script.after?.(turn.index);
    if (reply) {
      if (!sent.has(turn.name)) {
        sent.set(turn.name, []);
      }
      sent.get(turn.name).push(reply);
    }
    return reply;
  };

  const handle = async (request, response) => {
    const text = await readBody(request);
    let body = {};
    try {
      body = text ? JSON.parse(text) : {};
    } catch {
      body = {};
    }
    const path = new URL(request.url, "http://stand-in").pathname;
    requests.push({ method: request.method, path, marker: markerIn(body.messages ?? body.input),
                    tools: Array.isArray(body.tools) ? body.tools.map((tool) => tool.name ?? tool.type) : [],
                    stream: body.stream === true, body });

    if (request.method === "POST" && path === "/v1/messages/count_tokens") {
      return sendJSON(response, 200, { input_tokens: 42 });
    }
    if (request.method === "POST" && path === "/v1/messages") {
      const turn = anthropicTurn(body);
      const reply = turn ? replyFor(turn) : sideReply(++sideCount);
      if (!reply) {
        return sendJSON(response, 400, { type: "error", error: { type: "invalid_request_error",
                                                                 message: "no scripted reply" } });
      }
      const model = typeof body.model === "string" ? body.model : "fixture-model";
      await pause(reply.delay_ms ?? 0);
      if (reply.status) {
        // A scripted failure: the CLI writes its own error answer in the reply's place.
        return sendJSON(response, reply.status, reply.error);
      }
      return body.stream ? streamAnthropic(response, reply, model)
                         : sendJSON(response, 200, anthropicMessage(reply, model));
    }
    if (request.method === "POST" && path === "/v1/responses") {
      const turn = responsesTurn(body);
      const reply = turn ? replyFor(turn) : null;
      if (!reply) {
        sideCount += 1;
        return sendJSON(response, 400, { error: { type: "invalid_request_error", message: "no scripted reply" } });
      }
      if (reply.status === 429) {
        return sendJSON(response, 429, reply.error, rateLimitHeaders(reply.rate_limits));
      }
      return streamResponses(response, reply, typeof body.model === "string" ? body.model : "fixture-model");
    }
    if (request.method === "GET" && path === "/v1/models") {
      return sendJSON(response, 200, { object: "list", data: [], models: [] });
    }
    return sendJSON(response, 404, { error: { type: "not_found_error", message: `no ${path} here` } });
  };

  const server = createServer((request, response) => {
    handle(request, response).catch((error) => {
      if (!response.headersSent) {
        sendJSON(response, 500, { error: { type: "api_error", message: String(error) } });
      } else {
        response.end();
      }
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    port: server.address().port,
    requests,
    sent: (name) => sent.get(name) ?? [],
    compactions: () => compactions,
    side: () => sideCount,
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(resolve);
    }),
  };
}
