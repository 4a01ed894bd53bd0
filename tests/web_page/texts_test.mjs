// The page's captions without a browser: both languages have every caption,
// the language follows the browser's order of preference, and the captions
// the window has too are the window's own words in both languages (read from
// its English catalogue).
//
// node --test texts_test.mjs   (FBG_SOURCE_DIR: the source tree, default ../..)

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";
import vm from "node:vm";

const source = process.env.FBG_SOURCE_DIR || path.join(import.meta.dirname, "..", "..");
const context = {};
vm.createContext(context);
vm.runInContext(
  fs.readFileSync(path.join(source, "web/page/i18n.js"), "utf8") +
    "\nthis.FBG_TEXTS = FBG_TEXTS; this.fbgChooseLanguage = fbgChooseLanguage; this.fbgText = fbgText;",
  context,
);
const { FBG_TEXTS, fbgChooseLanguage, fbgText } = context;

test("both languages have the same captions, none empty", () => {
  assert.deepEqual(Object.keys(FBG_TEXTS.zh).sort(), Object.keys(FBG_TEXTS.en).sort());
  for (const language of ["zh", "en"]) {
    for (const [key, text] of Object.entries(FBG_TEXTS[language])) assert.ok(text.length > 0, `${language}.${key}`);
  }
});

test("the language follows the browser's first Chinese or English preference", () => {
  const rows = [
    [["zh-CN", "en"], "zh"],
    [["zh-TW"], "zh"],
    [["ZH"], "zh"],
    [["en-US", "zh-CN"], "en"],
    [["de-DE", "zh-CN", "en"], "zh"],
    [["fr-FR", "de"], "en"],
    [["zu"], "en"],
    [[], "en"],
    [undefined, "en"],
  ];
  for (const [languages, expected] of rows) {
    assert.equal(fbgChooseLanguage(languages), expected, JSON.stringify(languages));
  }
});

test("a caption's {0} takes its argument", () => {
  assert.equal(fbgText("en", "channelN", 3), "CH3");
  assert.equal(fbgText("zh", "sensorN", 12), "传感器12");
  assert.equal(fbgText("en", "silentFor", fbgText("en", "seconds", 7)), "Silent for 7 s");
});

test("the captions the window has are the window's words", () => {
  const catalogue = fs.readFileSync(path.join(source, "translations/fbg-station_en.ts"), "utf8");
  const unescape = (x) => x.replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&");
  const pairs = new Set();
  for (const [, message] of catalogue.matchAll(/<message[^>]*>([\s\S]*?)<\/message>/g)) {
    const zh = /<source>([\s\S]*?)<\/source>/.exec(message);
    const en = /<translation[^>]*>([\s\S]*?)<\/translation>/.exec(message);
    if (zh && en) pairs.add(`${unescape(zh[1])}\u0000${unescape(en[1])}`);
  }
  // Keys of the page whose caption the window shows too; {0} is the
  // window's %1.
  const shared = ["channel", "sensor", "channelN", "sensorN", "level", "time", "since", "eventState",
    "eventValue", "limit", "wavelength", "value", "receiving", "noData", "events", "activeAlarms"];
  for (const key of shared) {
    const zh = FBG_TEXTS.zh[key].replace("{0}", "%1");
    const en = FBG_TEXTS.en[key].replace("{0}", "%1");
    assert.ok(pairs.has(`${zh}\u0000${en}`), `${key}: "${zh}"/"${en}" is no caption of the window`);
  }
});
