// Status page: the client's version, the saved profiles and every event as it arrives,
// all through the bridge the client puts into the page (window.__MARNOX__).
const bridge = window.__MARNOX__;
const $ = (id) => document.getElementById(id);

function item(text, cls) {
  const li = document.createElement("li");
  li.textContent = text;
  if (cls) li.className = cls;
  return li;
}

// Terminal output is counted, not listed: a busy terminal sends thousands of events a
// second. The figures are shown at most ten times a second.
const output = { events: 0, chars: 0, lastMs: 0, shown: true };

function countOutput(payload) {
  output.events++;
  if (payload && typeof payload.data === "string") output.chars += payload.data.length;
  output.lastMs = performance.timeOrigin + performance.now();
  if (output.shown) {
    output.shown = false;
    setTimeout(showOutput, 100);
  }
}

function showOutput() {
  output.shown = true;
  const el = $("output");
  el.textContent = `${output.events} events, ${output.chars} characters`;
  el.dataset.events = String(output.events);
  el.dataset.chars = String(output.chars);
  el.dataset.lastMs = String(output.lastMs);
}

function showEvent(name, payload) {
  if (name === "kolm:output") return countOutput(payload);
  const li = document.createElement("li");
  const b = document.createElement("b");
  b.textContent = name;
  li.append(b, " " + JSON.stringify(payload));
  const list = $("events");
  list.prepend(li);
  while (list.children.length > 200) list.lastChild.remove();
}

async function main() {
  if (!bridge) {
    $("version").textContent = "(no bridge)";
    return;
  }
  bridge.listenAll(showEvent);
  try {
    $("version").textContent = String(await bridge.invoke("get_app_version"));
  } catch (e) {
    $("version").textContent = "";
    $("version").append(item(String(e), "error"));
  }
  const list = $("profiles");
  try {
    const profiles = await bridge.invoke("get_profiles");
    list.replaceChildren();
    if (!Array.isArray(profiles) || profiles.length === 0) list.append(item("none saved", "muted"));
    else for (const p of profiles) {
      const nodes = Array.isArray(p.nodes) ? p.nodes.length : 0;
      list.append(item(`${p.name}${p.is_default ? " (default)" : ""} — ${nodes} node${nodes === 1 ? "" : "s"}`));
    }
  } catch (e) {
    list.replaceChildren(item(String(e), "error"));
  }
}

main();
