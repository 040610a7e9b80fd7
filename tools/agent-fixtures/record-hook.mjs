// Claude Code runs this as every hook with the event's payload on stdin: it appends the payload to the file named
// by its argument, as one line, so the order the events came in is kept.
import { appendFileSync, readFileSync } from "node:fs";

const payload = readFileSync(0, "utf8");
let line;
try {
  line = JSON.stringify(JSON.parse(payload));
} catch {
  line = JSON.stringify({ unparsed: payload });
}
appendFileSync(process.argv[2], line + "\n");
