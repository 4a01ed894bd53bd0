// The web page in a real browser against the real programs: a mosquitto
// broker on a free loopback port, two fbg-record fed by fbg-sim publishing
// as two stations, fbg-web serving the page, and Debian's chromium driven by
// playwright-core. Then the hostile cases: a station name with markup, and
// 10,000 stations at once. Exit 0: passed, 1: a check failed, 77: skipped (no
// browser, or playwright-core could not be installed), always with a line
// saying why.
//
// node page_test.mjs --web FBG_WEB --record FBG_RECORD --sim FBG_SIM
//                    --package PACKAGE_JSON --modules DIR [--screenshot PNG]

import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { parseArgs } from "node:util";

const SKIP = 77;
const OFFLINE_WITHIN_MS = 5000;
const STARTUP_MS = 20000;
const ALARM_WITHIN_MS = 30000;
const SIM_RATE = 20; // frames per second
const JUMP_AFTER_S = 8; // the excursion starts this long after the simulator
// Sensor 2 of channel 1 sits at 1,530,000 pm; its HI limit is 1,000 pm above
// and the excursion 2,000 pm.
const WAVELENGTHS = "1520000,1530000,1540000";
const ALARM_CONFIG = "[ALARMHI]\r\nCH1_S2=1531000\r\n[ALARMQTY]\r\nCH1_S2=1\r\n";
const WARNING_BACKGROUND = "rgb(255, 210, 0)";
// One topic level: no '/', '+' or '#', but everything a page could mistake
// for markup.
const HOSTILE_NAME = `<img src=x onerror="window.pwned=1">&amp;"'`;
const MANY_STATIONS = 10000;
const PHONE_WIDTH = 390; // CSS pixels of a common phone held upright
// Generous: CI shares two cores with other builds.
const MANY_LISTED_WITHIN_MS = 60000;

const { values: args } = parseArgs({
  options: {
    web: { type: "string" },
    record: { type: "string" },
    sim: { type: "string" },
    package: { type: "string" },
    modules: { type: "string" },
    screenshot: { type: "string" },
    chromium: { type: "string", default: process.env.FBG_CHROMIUM || "/usr/bin/chromium" },
  },
});

function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(SKIP);
}

// ---- the browser and its driver --------------------------------------------

function loadPlaywright() {
  if (!fs.existsSync(args.chromium)) {
    skip(`no browser at ${args.chromium} (install Debian's chromium, scripts/install-deps.sh)`);
  }
  const wanted = JSON.parse(fs.readFileSync(args.package, "utf8")).dependencies["playwright-core"];
  const installed = path.join(args.modules, "node_modules", "playwright-core", "package.json");
  const have = fs.existsSync(installed) ? JSON.parse(fs.readFileSync(installed, "utf8")).version : "";
  if (have !== wanted) {
    fs.mkdirSync(args.modules, { recursive: true });
    fs.copyFileSync(args.package, path.join(args.modules, "package.json"));
    const npm = spawnSync("npm", ["install", "--no-audit", "--no-fund", "--no-package-lock"], {
      cwd: args.modules,
      encoding: "utf8",
      timeout: 300000,
    });
    if (npm.error || npm.status !== 0) {
      const why = npm.error ? npm.error.message : (npm.stderr || "").trim().split("\n").slice(-3).join(" ");
      skip(`playwright-core ${wanted} could not be installed from npm: ${why}`);
    }
  }
  return createRequire(path.join(args.modules, "package.json"))("playwright-core");
}

// ---- the programs ----------------------------------------------------------

const work = fs.mkdtempSync(path.join(os.tmpdir(), "fbg-web-page-"));
const children = [];

function run(name, program, argv, cwd = work) {
  const log = fs.openSync(path.join(work, `${name}.log`), "w");
  const child = spawn(program, argv, { cwd, stdio: ["ignore", log, log] });
  child.name = name;
  child.exited = new Promise((resolve) => child.on("exit", resolve));
  children.push(child);
  return child;
}

async function stop(child, signal = "SIGTERM") {
  if (child.exitCode === null && child.signalCode === null) child.kill(signal);
  const timer = setTimeout(() => child.kill("SIGKILL"), 10000);
  await child.exited;
  clearTimeout(timer);
}

function freePort(type = "tcp") {
  return new Promise((resolve, reject) => {
    if (type === "udp") {
      import("node:dgram").then(({ default: dgram }) => {
        const socket = dgram.createSocket("udp4");
        socket.bind(0, "127.0.0.1", () => {
          const { port } = socket.address();
          socket.close(() => resolve(port));
        });
      });
      return;
    }
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function logOf(name) {
  try {
    return fs.readFileSync(path.join(work, `${name}.log`), "utf8").trim().split("\n").slice(-10).join("\n");
  } catch {
    return "";
  }
}

async function until(what, test, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function startBroker() {
  const port = await freePort();
  const conf = path.join(work, "mosquitto.conf");
  fs.writeFileSync(
    conf,
    `listener ${port} 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest stderr\nlog_type error\n` +
      // Started as root, the broker would switch to a user that cannot read the folder.
      (process.getuid() === 0 ? "user root\n" : ""),
  );
  run("mosquitto", "/usr/sbin/mosquitto", ["-c", conf]);
  await until("the broker accepts connections", () => connects(port), 10000);
  return port;
}

function connects(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("connect", () => socket.end(() => resolve(true)));
    socket.on("error", () => resolve(false));
  });
}

// One station: a recorder publishing under fbg/NAME, its simulator.
async function startStation(name, brokerPort, simExtra) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, "config.ini"), ALARM_CONFIG);
  const udp = await freePort("udp");
  const record = run(`record-${name}`, args.record, [
    "--udp", String(udp), "--protocol", "v1.1", "--match", "order", "--rate", "10",
    "--mqtt", `mqtt://127.0.0.1:${brokerPort}`, "--mqtt-topic", `fbg/${name}`,
  ], dir);
  const sim = run(`sim-${name}`, args.sim, [
    "--udp", `127.0.0.1:${udp}`, "--protocol", "v1.1", "--channels", "2", "--sensors", "3",
    "--wavelengths", WAVELENGTHS, "--rate", String(SIM_RATE), ...simExtra,
  ], dir);
  return { record, sim };
}

// Says "online" for `count` stations named many-00000... in one MQTT
// connection: the smallest MQTT 3.1.1 client, QoS 0 (mosquitto_pub would
// take a process per station).
function announceStations(port, count) {
  const packet = (type, body) => {
    const length = [];
    let n = body.length;
    do {
      length.push((n & 0x7f) | (n > 0x7f ? 0x80 : 0));
      n >>= 7;
    } while (n > 0);
    return Buffer.concat([Buffer.from([type, ...length]), body]);
  };
  const text = (t) => {
    const bytes = Buffer.from(t, "utf8");
    return Buffer.concat([Buffer.from([bytes.length >> 8, bytes.length & 0xff]), bytes]);
  };
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("error", reject);
    socket.once("data", (connack) => {
      if (connack[0] !== 0x20 || connack[3] !== 0) return reject(new Error("the broker refused the connection"));
      const publishes = [];
      for (let i = 0; i < count; ++i) {
        const name = `many-${String(i).padStart(5, "0")}`;
        publishes.push(packet(0x30, Buffer.concat([text(`fbg/${name}/status`), Buffer.from("online")])));
      }
      socket.write(Buffer.concat([...publishes, Buffer.from([0xe0, 0x00])]));
      socket.end();
    });
    socket.on("close", resolve);
    socket.write(packet(0x10, Buffer.concat([text("MQTT"), Buffer.from([4, 0x02, 0, 60]), text("fbg-web-page-test")])));
  });
}

// ---- the checks ------------------------------------------------------------

let failures = 0;
async function check(what, body) {
  try {
    await body();
    console.log(`ok: ${what}`);
  } catch (error) {
    failures += 1;
    console.log(`FAIL: ${what}: ${error.message.split("\n")[0]}`);
  }
}

function rowOf(page, name) {
  return page.evaluate((n) => {
    const tr = [...document.querySelectorAll("#stations tbody tr")].find((r) => r.dataset.station === n);
    if (!tr) return null;
    return { state: tr.dataset.state, cells: [...tr.children].map((c) => c.textContent) };
  }, name);
}

function cellOf(page, ch, s) {
  return page.evaluate(([c, n]) => {
    const td = document.querySelector(`#grid td[data-ch="${c}"][data-s="${n}"]`);
    return td ? { text: td.textContent, background: getComputedStyle(td).backgroundColor, level: td.dataset.level || "" } : null;
  }, [ch, s]);
}

// Clicks the station in the list; waits for its grid unless it has none.
async function choose(page, name, withGrid = true) {
  await page.evaluate((n) => {
    [...document.querySelectorAll("#stations tbody tr")].find((r) => r.dataset.station === n).click();
  }, name);
  await until(`the grid of ${name}`, async () => {
    const shown = await page.evaluate(() => document.querySelector("#station-name").textContent);
    return shown === name && (!withGrid || (await cellOf(page, 1, 1))?.text);
  }, 10000);
}

async function valuesChange(page, name) {
  await choose(page, name);
  const first = (await cellOf(page, 1, 1)).text;
  await until(`a new wavelength of ${name} (was ${first})`, async () => (await cellOf(page, 1, 1)).text !== first, 10000);
}

async function main() {
  for (const [option, file] of [["--web", args.web], ["--record", args.record], ["--sim", args.sim]]) {
    if (!file || !fs.existsSync(file)) throw new Error(`${option}: no program at ${file}`);
  }
  if (!fs.existsSync("/usr/sbin/mosquitto")) skip("mosquitto is not installed (scripts/install-deps.sh)");
  const { chromium } = loadPlaywright();

  const brokerPort = await startBroker();
  const webPort = await freePort();
  const base = `http://127.0.0.1:${webPort}`;
  let webStarts = 0;
  const startWeb = async () => {
    const name = `fbg-web-${++webStarts}`;
    const web = run(name, args.web, ["--mqtt", `mqtt://127.0.0.1:${brokerPort}`, "--listen", `127.0.0.1:${webPort}`]);
    await until("fbg-web answers", async () => {
      if (web.exitCode !== null) throw new Error(`fbg-web ended: ${logOf(name)}`);
      try {
        return (await fetch(`${base}/api/stations`)).ok;
      } catch {
        return false;
      }
    }, STARTUP_MS);
    return web;
  };
  let web = await startWeb();
  const siteA = await startStation("site-a", brokerPort, ["--jump", `1:2:${SIM_RATE * JUMP_AFTER_S}:2000`]);
  const siteB = await startStation("site-b", brokerPort, []);

  const browser = await chromium.launch({
    executablePath: args.chromium,
    // Chromium refuses to run as root inside its own sandbox.
    args: process.getuid() === 0 ? ["--no-sandbox"] : [],
  });
  try {
    const english = await browser.newContext({
      locale: "en-US",
      extraHTTPHeaders: { "Accept-Language": "en" },
      viewport: { width: 1280, height: 800 },
    });
    const page = await english.newPage();
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error.message));
    page.on("dialog", (dialog) => {
      pageErrors.push(`a dialog opened: ${dialog.message()}`);
      dialog.dismiss();
    });
    await page.goto(base + "/");

    await check("both stations are listed online", async () => {
      for (const name of ["site-a", "site-b"]) {
        await until(`${name} online`, async () => (await rowOf(page, name))?.state === "online", STARTUP_MS);
      }
    });
    await check("the page is in English under Accept-Language: en", async () => {
      const heads = await page.evaluate(() => [...document.querySelectorAll("#stations th")].map((th) => th.textContent));
      if (heads.join("|") !== "Name|State|Alarms|Last data") throw new Error(`headings ${heads.join("|")}`);
      const state = (await rowOf(page, "site-a")).cells[1];
      if (state !== "Receiving") throw new Error(`state '${state}'`);
    });
    await check("the values of both stations change", async () => {
      await valuesChange(page, "site-b");
      await valuesChange(page, "site-a");
      // Two trends from here on, for the picture of the guide.
      await page.click('#grid td[data-ch="1"][data-s="1"]');
      await page.click('#grid td[data-ch="1"][data-s="2"]');
    });
    await check("an alarm colours its cell and is listed as an event", async () => {
      await choose(page, "site-a");
      const cell = await until("sensor 2 of channel 1 in HI", async () => {
        const c = await cellOf(page, 1, 2);
        return c && c.level === "HI" ? c : null;
      }, ALARM_WITHIN_MS);
      if (cell.background !== WARNING_BACKGROUND) throw new Error(`background ${cell.background}`);
      await until("the raised event listed", () => page.evaluate(() =>
        [...document.querySelectorAll("#events tbody tr")].some((tr) =>
          [...tr.children].slice(1, 5).map((td) => td.textContent).join("|") === "1|2|HI|raised")), 5000);
      let count = "";
      await until("one alarm counted in the list", async () => (count = (await rowOf(page, "site-a")).cells[2]) === "1", 5000)
        .catch((error) => { throw new Error(`${error.message} (shows ${count})`); });
    });
    await check("the chosen sensors' trends are drawn", async () => {
      await until("two series in the chart's legend", () => page.evaluate(() =>
        document.querySelectorAll("#trend-legend span").length >= 2 && !!document.querySelector("#trend canvas")), 10000);
    });
    if (args.screenshot) {
      // The picture of the guide: the station with its alarm, two trends.
      await page.waitForTimeout(1000);
      await page.screenshot({ path: args.screenshot });
      console.log(`screenshot: ${args.screenshot}`);
    }
    await check("a station name with markup is shown as text", async () => {
      const pub = spawnSync("mosquitto_pub", ["-h", "127.0.0.1", "-p", String(brokerPort), "-r",
        "-t", `fbg/${HOSTILE_NAME}/status`, "-m", "online"], { encoding: "utf8" });
      if (pub.status !== 0) throw new Error(`mosquitto_pub: ${pub.stderr || pub.error}`);
      const row = await until("the station listed", () => rowOf(page, HOSTILE_NAME), 10000);
      if (row.cells[0] !== HOSTILE_NAME) throw new Error(`name shown as '${row.cells[0]}'`);
      const images = await page.evaluate(() => document.querySelectorAll("main img").length);
      const pwned = await page.evaluate(() => window.pwned);
      if (images || pwned) throw new Error("the name's markup became elements");
      await choose(page, HOSTILE_NAME, false);
      if (await page.evaluate(() => document.querySelectorAll("main img").length + (window.pwned || 0))) {
        throw new Error("the name's markup became elements in the station's heading");
      }
    });
    await check(`a stopped recorder shows its station offline within ${OFFLINE_WITHIN_MS / 1000} s`, async () => {
      await stop(siteB.sim);
      const killed = Date.now();
      // Killed, not stopped: only the broker's last will can tell.
      await stop(siteB.record, "SIGKILL");
      await until("site-b offline", async () => (await rowOf(page, "site-b"))?.state === "offline", OFFLINE_WITHIN_MS);
      const text = (await rowOf(page, "site-b")).cells[1];
      if (!text.startsWith("Offline since ")) throw new Error(`state '${text}'`);
      console.log(`offline shown after ${Date.now() - killed} ms`);
    });
    await check("the page says when the server is gone and comes back with it", async () => {
      await choose(page, "site-a");
      await stop(web);
      await until("the link shown lost", () => page.evaluate(() => document.querySelector("#link").dataset.state === "lost"), 10000);
      const before = (await cellOf(page, 1, 1)).text;
      web = await startWeb();
      await until("the link shown open", () => page.evaluate(() => document.querySelector("#link").dataset.state === "open"), 15000);
      await until("site-a online again", async () => (await rowOf(page, "site-a"))?.state === "online", 10000);
      // The page asks the new server for the station it shows.
      await until("site-a's readings again", async () => (await cellOf(page, 1, 1))?.text !== before, 10000);
    });
    await check("the page is in Chinese for a Chinese browser, and fits a phone's width", async () => {
      const chinese = await browser.newContext({
        locale: "zh-CN",
        extraHTTPHeaders: { "Accept-Language": "zh-CN,zh" },
        viewport: { width: PHONE_WIDTH, height: 844 },
        isMobile: true,
        hasTouch: true,
      });
      const zh = await chinese.newPage();
      await zh.goto(base + "/#site-a");
      await until("site-a listed", () => rowOf(zh, "site-a"), 10000);
      const heads = await zh.evaluate(() => [...document.querySelectorAll("#stations th")].map((th) => th.textContent));
      if (heads.join("|") !== "名称|状态|报警|最新数据") throw new Error(`headings ${heads.join("|")}`);
      await until("site-a's grid", () => cellOf(zh, 1, 1), 10000);
      // The grid and the tables scroll in their own boxes; the page itself
      // never needs a sideways scroll.
      // (A phone's browser widens its layout to what overflows, so the
      // screen's width is the measure, not the window's.)
      const wide = await zh.evaluate(() => document.documentElement.scrollWidth);
      if (wide > PHONE_WIDTH) throw new Error(`the page is ${wide} px wide on a ${PHONE_WIDTH} px screen`);
      await chinese.close();
    });
    await check(`${MANY_STATIONS} stations are listed and the page still answers`, async () => {
      await announceStations(brokerPort, MANY_STATIONS);
      const started = Date.now();
      await until(`${MANY_STATIONS} more rows`, () => page.evaluate((n) =>
        document.querySelectorAll("#stations tbody tr").length >= n, MANY_STATIONS + 2), MANY_LISTED_WITHIN_MS);
      console.log(`${MANY_STATIONS} stations listed after ${Date.now() - started} ms`);
      const last = `many-${String(MANY_STATIONS - 1).padStart(5, "0")}`;
      await page.evaluate((n) => [...document.querySelectorAll("#stations tbody tr")].find((r) => r.dataset.station === n).scrollIntoView(), last);
      await until("the last one shown online without data", async () => (await rowOf(page, last))?.cells[1] === "Silent", 5000);
      await choose(page, "site-a");
    });
    await check("no script error on the page", async () => {
      if (pageErrors.length) throw new Error(pageErrors.join("; "));
    });
  } finally {
    await browser.close();
    await Promise.all([siteA.sim, siteA.record, siteB.sim, siteB.record].map((c) => stop(c)));
  }
}

try {
  await main();
} catch (error) {
  failures += 1;
  console.log(`FAIL: ${error.message}`);
} finally {
  await Promise.all(children.map((c) => stop(c)));
  if (failures) {
    for (const c of children) console.log(`--- ${c.name}:\n${logOf(c.name)}`);
  }
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures ? `${failures} check(s) failed` : "all checks passed");
process.exit(failures ? 1 : 0);
