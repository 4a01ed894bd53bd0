// The page's captions in Chinese and English. Where the window has the same
// caption (its alarm record, readings list and link state), the page uses
// the window's words, so a site engineer reads one vocabulary in both.
"use strict";

const FBG_TEXTS = {
  zh: {
    title: "解调仪监控系统",
    stations: "站点",
    noStations: "代理上还没有站点.",
    name: "名称",
    state: "状态",
    alarms: "报警",
    lastData: "最新数据",
    receiving: "接收中",
    silentFor: "无数据 {0}",
    noData: "无数据",
    offlineSince: "离线, 自 {0}",
    ago: "{0}前",
    seconds: "{0} 秒",
    minutes: "{0} 分钟",
    hours: "{0} 小时",
    days: "{0} 天",
    never: "-",
    wavelength: "波长",
    value: "物理量",
    channelN: "通道{0}",
    sensorN: "传感器{0}",
    channel: "通道",
    sensor: "传感器",
    trends: "曲线",
    trendHint: "点击表中的传感器, 显示其最近 10 分钟的曲线 (最多 16 个).",
    activeAlarms: "当前报警:",
    events: "报警记录",
    time: "时间",
    level: "级别",
    since: "开始时间",
    eventState: "状态",
    eventValue: "值",
    limit: "限值",
    linkConnecting: "正在连接…",
    linkOpen: "已连接",
    linkLost: "与服务器的连接断开, 正在重试…",
  },
  en: {
    title: "Interrogator Monitoring System",
    stations: "Stations",
    noStations: "No station on the broker yet.",
    name: "Name",
    state: "State",
    alarms: "Alarms",
    lastData: "Last data",
    receiving: "Receiving",
    silentFor: "Silent for {0}",
    noData: "Silent",
    offlineSince: "Offline since {0}",
    ago: "{0} ago",
    seconds: "{0} s",
    minutes: "{0} min",
    hours: "{0} h",
    days: "{0} d",
    never: "-",
    wavelength: "Wavelength",
    value: "Value",
    channelN: "CH{0}",
    sensorN: "Sensor {0}",
    channel: "Channel",
    sensor: "Sensor",
    trends: "Trends",
    trendHint: "Click a sensor in the table to show its last 10 minutes (at most 16).",
    activeAlarms: "Raised now:",
    events: "Alarm record",
    time: "Time",
    level: "Level",
    since: "Since",
    eventState: "State",
    eventValue: "Value",
    limit: "Limit",
    linkConnecting: "Connecting…",
    linkOpen: "Connected",
    linkLost: "Connection to the server lost, retrying…",
  },
};

// Chinese for the first preferred language that is zh*, English for the
// first that is en* or when none is either: the browser's own order
// (navigator.languages, which it also sends as Accept-Language) decides.
function fbgChooseLanguage(languages) {
  for (const tag of languages || []) {
    const code = String(tag).toLowerCase();
    if (code === "zh" || code.startsWith("zh-")) return "zh";
    if (code === "en" || code.startsWith("en-")) return "en";
  }
  return "en";
}

// The caption `key` in `language` with {0}, {1}... replaced by args.
function fbgText(language, key, ...args) {
  const text = (FBG_TEXTS[language] || FBG_TEXTS.en)[key] ?? key;
  return text.replace(/\{(\d)\}/g, (_, i) => String(args[Number(i)]));
}
