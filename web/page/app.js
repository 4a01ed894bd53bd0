// The live page of every station on the broker: a list of the stations fed
// by the server's WebSocket, the chosen station's grid of sensors, its
// trends and its alarm record. Read-only: it only ever asks the server what
// to send. Every name and text from the server goes in with textContent.
"use strict";

const SILENT_AFTER_MS = 5000; // online but no readings for longer: "silent"
const AGE_TICK_MS = 1000; // ages and "silent for N s" are recounted this often
const MAX_TRENDS = 16; // the most sensors the server streams trends of
const TREND_REDRAW_MS = 500; // the chart is redrawn at most this often
const RECONNECT_MIN_MS = 500;
const RECONNECT_MAX_MS = 5000;
const LIST_RESORT_MS = 500; // the station list is re-sorted at most this often
const QUANTITY_KEY = "fbg-web.quantity"; // the browser's memory of the grid's quantity

const language = fbgChooseLanguage(navigator.languages || [navigator.language]);
const t = (key, ...args) => fbgText(language, key, ...args);

const page = {
  stations: new Map(), // name -> summary
  clockSkew: 0, // server time minus this browser's, from the last message
  watched: "", // the station whose detail is shown
  detail: null,
  quantity: "wl", // "wl" or "value" in the grid and the trends
  trends: new Map(), // "ch:s" -> {ch, s, points: [[t, wl, value], ...]}
  chart: null,
  chartDirty: false,
  socket: null,
  reconnectMs: RECONNECT_MIN_MS,
};

const $ = (selector) => document.querySelector(selector);

function el(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined && text !== null) node.textContent = String(text);
  if (className) node.className = className;
  return node;
}

function serverNow() {
  return Date.now() + page.clockSkew;
}

function timeText(ms) {
  if (ms === null || ms === undefined) return t("never");
  const d = new Date(ms);
  const pad = (n, w = 2) => String(n).padStart(w, "0");
  const today = new Date(serverNow());
  const clock = `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
  if (d.toDateString() === today.toDateString()) return clock;
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${clock}`;
}

function numberText(x, decimals) {
  return typeof x === "number" && Number.isFinite(x) ? x.toFixed(decimals) : "";
}

// LO, HI and STALE are warnings (yellow), LOLO and HIHI alarms (red), as in
// the window's readings list.
function severityOf(level) {
  if (!level) return "";
  return level === "LOLO" || level === "HIHI" ? "alarm" : "warning";
}

// ---- station states --------------------------------------------------------

function stationState(s) {
  if (!s.online) return { kind: "offline", text: t("offlineSince", timeText(s.since)) };
  if (s.lastData === null || s.lastData === undefined) return { kind: "silent", text: t("noData") };
  const silentMs = serverNow() - s.lastData;
  if (silentMs > SILENT_AFTER_MS) return { kind: "silent", text: t("silentFor", durationText(silentMs)) };
  return { kind: "online", text: t("receiving") };
}

// Seconds up to two minutes, then minutes, hours, days: a station silent
// since yesterday reads "20 h", not "72000 s".
function durationText(ms) {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  if (seconds < 120) return t("seconds", seconds);
  if (seconds < 120 * 60) return t("minutes", Math.floor(seconds / 60));
  if (seconds < 48 * 3600) return t("hours", Math.floor(seconds / 3600));
  return t("days", Math.floor(seconds / 86400));
}

function ageText(s) {
  if (s.lastData === null || s.lastData === undefined) return t("never");
  return t("ago", durationText(serverNow() - s.lastData));
}

// Rows are kept per station and only their texts rewritten, so the list
// ticks every second even with thousands of stations on the broker.
const stationRows = new Map(); // name -> <tr>
// The rows on screen: the once-a-second recount of ages touches only these,
// and a row coming into view is brought up to date then.
const rowsInView = new Set(); // names
const rowWatcher = new IntersectionObserver((entries) => {
  const appeared = [];
  for (const e of entries) {
    const name = e.target.dataset.station;
    if (e.isIntersecting) {
      rowsInView.add(name);
      appeared.push(name);
    } else {
      rowsInView.delete(name);
    }
  }
  if (appeared.length) updateStations({ names: appeared });
});

function stationRow(name) {
  let tr = stationRows.get(name);
  if (!tr) {
    tr = el("tr");
    tr.dataset.station = name;
    tr.append(el("td", name, "name"), el("td", "", "state"), el("td", "", "alarms"), el("td", "", "age"));
    tr.addEventListener("click", () => watch(name));
    stationRows.set(name, tr);
    rowWatcher.observe(tr);
  }
  return tr;
}

function setText(node, text) {
  const value = String(text);
  if (node.textContent !== value) node.textContent = value;
}

// What the list still has to show; drawn at most once a frame however many
// messages came, and then only the rows named: the changed stations, those
// in view once a second (for the ages), a new row when it comes into view
// (the watcher's first report).
// Stations coming or going re-sort the whole list, at most every
// LIST_RESORT_MS: thousands arriving at once are not sorted ten times a
// second.
const listUpdate = { members: false, names: new Set(), scheduled: false, sortedAt: -Infinity, resortTimer: 0 };

function updateStations({ members = false, names = [] }) {
  listUpdate.members ||= members;
  for (const name of names) listUpdate.names.add(name);
  if (listUpdate.scheduled) return;
  listUpdate.scheduled = true;
  requestAnimationFrame(flushStations);
}

function flushStations() {
  listUpdate.scheduled = false;
  const sinceSorted = performance.now() - listUpdate.sortedAt;
  let resort = listUpdate.members;
  if (resort && sinceSorted < LIST_RESORT_MS) {
    resort = false;
    if (!listUpdate.resortTimer) {
      listUpdate.resortTimer = setTimeout(() => {
        listUpdate.resortTimer = 0;
        updateStations({});
      }, LIST_RESORT_MS - sinceSorted);
    }
  } else if (resort) {
    listUpdate.members = false;
    listUpdate.sortedAt = performance.now();
  }
  const names = listUpdate.names;
  listUpdate.names = new Set();
  renderStations(resort, names);
}

function renderStations(membersChanged, names) {
  if (membersChanged) {
    for (const [name, tr] of stationRows) {
      if (page.stations.has(name)) continue;
      rowWatcher.unobserve(tr);
      rowsInView.delete(name);
      stationRows.delete(name);
    }
    const sorted = [...page.stations.keys()].sort();
    $("#stations tbody").replaceChildren(...sorted.map(stationRow));
    $("#no-stations").hidden = sorted.length > 0;
  }
  for (const name of names) {
    const s = page.stations.get(name);
    if (!s) continue;
    const tr = stationRow(name);
    const state = stationState(s);
    if (tr.dataset.state !== state.kind) tr.dataset.state = state.kind;
    tr.classList.toggle("chosen", name === page.watched);
    const [, stateCell, alarmCell, ageCell] = tr.children;
    setText(stateCell, state.text);
    setText(alarmCell, s.alarms || 0);
    alarmCell.classList.toggle("raised", s.alarms > 0);
    setText(ageCell, ageText(s));
  }
  if (page.watched) renderStationState();
}

function renderStationState() {
  const s = page.stations.get(page.watched) || page.detail;
  $("#station-state").textContent = s ? stationState(s).text : "";
}

// ---- the chosen station ----------------------------------------------------

function watch(name) {
  if (name === page.watched) return;
  const before = page.watched;
  page.watched = name;
  page.detail = null;
  page.trends.clear();
  drawTrends();
  // Nothing of the last station stays on view while this one's comes.
  grid.layout = "";
  grid.cells.clear();
  $("#grid thead").replaceChildren();
  $("#grid tbody").replaceChildren();
  renderActive([]);
  renderEvents([]);
  alarmLists.active = alarmLists.events = "";
  history.replaceState(null, "", name ? "#" + encodeURIComponent(name) : location.pathname);
  $("#station-box").hidden = !name;
  $("#station-name").textContent = name;
  send({ watch: name || null });
  send({ trend: [] });
  updateStations({ names: [before, name] });
  if (name) {
    fetchJson("/api/stations/" + encodeURIComponent(name)).then((d) => {
      if (d && d.name === page.watched && !page.detail) showDetail(d);
    });
  }
}

// The lists of alarms are rebuilt only when they changed: a station's
// detail comes up to 10 times a second, its alarms seldom.
const alarmLists = { active: "", events: "" };

function showDetail(d) {
  page.detail = d;
  renderStationState();
  renderGrid(d);
  const active = Array.isArray(d.active) ? d.active : [];
  const events = Array.isArray(d.events) ? d.events : [];
  const activeKey = JSON.stringify(active);
  if (activeKey !== alarmLists.active) {
    alarmLists.active = activeKey;
    renderActive(active);
  }
  // Events are newest first and only ever added: the count and the newest
  // tell a change.
  const eventsKey = `${events.length}|${JSON.stringify(events[0] ?? null)}`;
  if (eventsKey !== alarmLists.events) {
    alarmLists.events = eventsKey;
    renderEvents(events);
  }
}

// The grid's cells are built when the station's layout (its channels and
// how many sensors) changes and only rewritten in place on each update: a
// cell replaced between the press and the release of a click would lose the
// click, and updates come up to 10 times a second.
const grid = { layout: "", cells: new Map() }; // "ch:s" -> <td>

function renderGrid(d) {
  const sensors = d.sensors || [];
  const channels = new Map(); // ch -> Map(s -> sensor)
  let maxS = 0;
  for (const c of d.channels || []) {
    channels.set(c.ch, new Map());
    maxS = Math.max(maxS, c.sensors || 0);
  }
  for (const x of sensors) {
    if (!channels.has(x.ch)) channels.set(x.ch, new Map());
    channels.get(x.ch).set(x.s, x);
    maxS = Math.max(maxS, x.s);
  }
  const order = [...channels.keys()].sort((a, b) => a - b);
  const layout = `${d.name}|${maxS}|${order.join(",")}`;
  if (layout !== grid.layout) buildGrid(layout, order, maxS);
  const decimals = page.quantity === "wl" ? 1 : 3;
  for (const [key, td] of grid.cells) {
    const [ch, s] = key.split(":").map(Number);
    const x = channels.get(ch).get(s);
    setText(td, x ? numberText(page.quantity === "wl" ? x.wl : x.value, decimals) : "");
    const severity = x ? severityOf(x.level) : "";
    td.classList.toggle("warning", severity === "warning");
    td.classList.toggle("alarm", severity === "alarm");
    td.classList.toggle("none", !x);
    td.classList.toggle("trended", page.trends.has(key));
    if (x && x.level) td.dataset.level = x.level;
    else delete td.dataset.level;
  }
}

function buildGrid(layout, order, maxS) {
  grid.layout = layout;
  grid.cells.clear();
  const head = el("tr");
  head.append(el("th", ""));
  for (let s = 1; s <= maxS; ++s) head.append(el("th", t("sensorN", s)));
  $("#grid thead").replaceChildren(head);
  const rows = order.map((ch) => {
    const tr = el("tr");
    tr.append(el("th", t("channelN", ch)));
    for (let s = 1; s <= maxS; ++s) {
      const td = el("td");
      td.dataset.ch = ch;
      td.dataset.s = s;
      td.title = `${t("channelN", ch)} ${t("sensorN", s)}`;
      grid.cells.set(`${ch}:${s}`, td);
      tr.append(td);
    }
    return tr;
  });
  $("#grid tbody").replaceChildren(...rows);
}

function onGridClick(event) {
  const td = event.target.closest("td");
  if (!td || td.classList.contains("none")) return;
  toggleTrend(Number(td.dataset.ch), Number(td.dataset.s));
}

function renderActive(active) {
  const rows = active.map((a) => {
    const tr = el("tr");
    const severity = severityOf(a.level);
    if (severity) tr.classList.add(severity);
    tr.append(el("td", a.ch), el("td", a.s), el("td", a.level), el("td", timeText(a.since)));
    return tr;
  });
  $("#active tbody").replaceChildren(...rows);
}

function renderEvents(events) {
  const rows = events.map((e) => {
    const tr = el("tr");
    const severity = e.state === "raised" ? severityOf(e.level) : "";
    if (severity) tr.classList.add(severity);
    tr.append(
      el("td", timeText(e.time)),
      el("td", e.ch),
      el("td", e.s),
      el("td", e.level),
      el("td", e.state),
      el("td", numberText(e.value, 3)),
      el("td", numberText(e.limit, 3)),
    );
    return tr;
  });
  $("#events tbody").replaceChildren(...rows);
}

// ---- trends ----------------------------------------------------------------

function toggleTrend(ch, s) {
  const key = `${ch}:${s}`;
  if (page.trends.has(key)) {
    page.trends.delete(key);
  } else {
    if (page.trends.size >= MAX_TRENDS) return;
    page.trends.set(key, { ch, s, points: [] });
    const station = page.watched;
    fetchJson(`/api/stations/${encodeURIComponent(station)}/trend?ch=${ch}&s=${s}`).then((tr) => {
      const entry = page.trends.get(key);
      if (!tr || !entry || station !== page.watched) return;
      entry.points = fbgJoinTrend(tr.slow, tr.fast, entry.points);
      page.chartDirty = true;
    });
  }
  send({ trend: [...page.trends.values()].map((x) => [x.ch, x.s]) });
  if (page.detail) renderGrid(page.detail);
  page.chartDirty = true;
}

function addTrendPoints(m) {
  if (m.station !== page.watched) return;
  const entry = page.trends.get(`${m.ch}:${m.s}`);
  if (!entry) return;
  fbgAppendTrend(entry.points, m.points);
  page.chartDirty = true;
}

function drawTrends() {
  page.chartDirty = false;
  const box = $("#trend");
  const series = [...page.trends.values()];
  $("#trend-hint").hidden = series.length > 0;
  if (!series.length || typeof Dygraph === "undefined") {
    if (page.chart) page.chart.destroy();
    page.chart = null;
    box.replaceChildren();
    box.hidden = true;
    $("#trend-legend").replaceChildren();
    return;
  }
  box.hidden = false;
  const now = serverNow();
  const column = page.quantity === "wl" ? 1 : 2;
  // One row per point, the other series null there; the chart joins each
  // series across the rows it has no point in.
  const rows = [];
  series.forEach((x, i) => {
    x.points = fbgThinTrend(x.points, now);
    for (const p of x.points) {
      const row = new Array(series.length + 1).fill(null);
      row[0] = new Date(p[0]);
      row[i + 1] = typeof p[column] === "number" ? p[column] : null;
      rows.push(row);
    }
  });
  rows.sort((a, b) => a[0] - b[0]);
  if (!rows.length) rows.push([new Date(now), ...series.map(() => null)]);
  const labels = [t("time"), ...series.map((x) => `${t("channelN", x.ch)} ${t("sensorN", x.s)}`)];
  // Wavelengths are seven-digit picometres: written out, never as 1.53e+6.
  const plain = (v) => (typeof v === "number" ? String(Number(v.toFixed(3))) : "");
  const options = {
    labels,
    connectSeparatedPoints: true,
    legend: "always",
    labelsDiv: $("#trend-legend"),
    labelsSeparateLines: false,
    ylabel: page.quantity === "wl" ? t("wavelength") + " (pm)" : t("value"),
    yLabelWidth: 16,
    axes: {
      x: { axisLabelWidth: 70 },
      y: { axisLabelWidth: 80, axisLabelFormatter: plain, valueFormatter: plain },
    },
  };
  if (page.chart && page.chart.numColumns() === labels.length) {
    page.chart.updateOptions({ file: rows, ...options });
  } else {
    if (page.chart) page.chart.destroy();
    page.chart = new Dygraph(box, rows, options);
  }
}

// ---- the server ------------------------------------------------------------

async function fetchJson(path) {
  try {
    const answer = await fetch(path, { cache: "no-store" });
    return answer.ok ? await answer.json() : null;
  } catch {
    return null;
  }
}

function send(message) {
  if (page.socket && page.socket.readyState === WebSocket.OPEN) {
    page.socket.send(JSON.stringify(message));
  }
}

function setLink(state) {
  const link = $("#link");
  link.dataset.state = state;
  link.textContent = t({ connecting: "linkConnecting", open: "linkOpen", lost: "linkLost" }[state]);
}

function onMessage(m) {
  if (typeof m.now === "number") page.clockSkew = m.now - Date.now();
  switch (m.type) {
    case "snapshot":
      page.stations.clear();
      for (const s of m.stations || []) if (s && typeof s.name === "string") page.stations.set(s.name, s);
      updateStations({ members: true });
      break;
    case "stations":
      {
        const before = page.stations.size;
        let added = false;
        const names = [];
        for (const s of m.changed || []) {
          if (!s || typeof s.name !== "string") continue;
          added ||= !page.stations.has(s.name);
          page.stations.set(s.name, s);
          names.push(s.name);
        }
        for (const name of m.removed || []) page.stations.delete(name);
        updateStations({ members: added || page.stations.size !== before, names });
      }
      break;
    case "station":
      if (m.station && m.station.name === page.watched) showDetail(m.station);
      break;
    case "trend":
      addTrendPoints(m);
      break;
  }
}

function connect() {
  setLink("connecting");
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  const socket = new WebSocket(`${scheme}//${location.host}/ws`);
  page.socket = socket;
  socket.addEventListener("open", () => {
    page.reconnectMs = RECONNECT_MIN_MS;
    setLink("open");
    // A new connection knows nothing of what this page watched.
    if (page.watched) {
      send({ watch: page.watched });
      send({ trend: [...page.trends.values()].map((x) => [x.ch, x.s]) });
    }
  });
  socket.addEventListener("message", (event) => {
    let m;
    try {
      m = JSON.parse(event.data);
    } catch {
      return;
    }
    if (m && typeof m === "object") onMessage(m);
  });
  socket.addEventListener("close", () => {
    if (page.socket !== socket) return;
    setLink("lost");
    setTimeout(connect, page.reconnectMs);
    page.reconnectMs = Math.min(page.reconnectMs * 2, RECONNECT_MAX_MS);
  });
}

// A browser that keeps no storage (private windows, some phones) simply
// forgets the choice.
function keptSetting(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function keepSetting(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // nothing kept
  }
}

// ---- start -----------------------------------------------------------------

function start() {
  document.documentElement.lang = language === "zh" ? "zh-CN" : "en";
  document.title = t("title");
  for (const node of document.querySelectorAll("[data-text]")) node.textContent = t(node.dataset.text);
  // The quantity chosen last time on this browser; wavelengths, which every
  // sensor has, until then.
  const kept = keptSetting(QUANTITY_KEY);
  if (kept === "wl" || kept === "value") page.quantity = kept;
  for (const radio of document.querySelectorAll("input[name=quantity]")) {
    radio.checked = radio.value === page.quantity;
    radio.addEventListener("change", () => {
      page.quantity = radio.value;
      keepSetting(QUANTITY_KEY, radio.value);
      if (page.detail) renderGrid(page.detail);
      page.chartDirty = true;
    });
  }
  $("#grid tbody").addEventListener("click", onGridClick);
  drawTrends();
  connect();
  let hashName = "";
  try {
    hashName = decodeURIComponent(location.hash.slice(1));
  } catch {
    // A hand-made address with a broken escape: start with no station.
  }
  if (hashName) watch(hashName);
  setInterval(() => updateStations({ names: rowsInView }), AGE_TICK_MS);
  setInterval(() => {
    if (page.chartDirty) drawTrends();
  }, TREND_REDRAW_MS);
}

start();
