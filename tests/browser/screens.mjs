// Phone screens written as HTML, for the OCR corpus: status bars, lists with
// icons and avatars, lock-screen banners, a calendar with colour bars, a
// chart, badges, tab bars, a keyboard, photos, dark mode, accented words and
// spaced digit groups. Every element that holds words names its kind in
// data-kind; icons, avatars, bars and photos are shapes without text.
//
// Pictures are CSS gradients, so the pages need nothing but the fonts.

const FONTS = {
  inter: "'Inter'",
  roboto: "'Roboto'",
  noto: "'Noto Sans'",
  liberation: "'Liberation Sans'",
  cantarell: "'Cantarell'",
};

const THEMES = {
  light: { bg: "#f2f2f7", panel: "#ffffff", ink: "#000000", grey: "#6e6e73", rule: "#d1d1d6", accent: "#007aff" },
  dark: { bg: "#000000", panel: "#1c1c1e", ink: "#ffffff", grey: "#98989f", rule: "#38383a", accent: "#0a84ff" },
};

const ICON_COLOURS = ["#ff3b30", "#ff9500", "#ffcc00", "#34c759", "#00c7be", "#007aff", "#5856d6", "#af52de", "#ff2d55", "#8e8e93"];

function icon(i, size = 29, radius = 7) {
  const c = ICON_COLOURS[i % ICON_COLOURS.length];
  const d = ICON_COLOURS[(i + 3) % ICON_COLOURS.length];
  // A filled square with a white glyph-like shape inside (a ring, a bar or a dot).
  const glyphs = [
    `<div style="position:absolute;left:25%;top:25%;width:50%;height:50%;border-radius:50%;border:${Math.max(2, size / 10)}px solid #fff;box-sizing:border-box"></div>`,
    `<div style="position:absolute;left:20%;top:42%;width:60%;height:16%;background:#fff;border-radius:2px"></div>`,
    `<div style="position:absolute;left:30%;top:30%;width:40%;height:40%;background:#fff;border-radius:50%"></div>`,
  ];
  return `<div class="icon" style="position:relative;flex:none;width:${size}px;height:${size}px;border-radius:${radius}px;background:linear-gradient(135deg,${c},${d})">${glyphs[i % 3]}</div>`;
}

function avatar(i, size = 40) {
  const c = ICON_COLOURS[(i * 7) % ICON_COLOURS.length];
  return `<div class="avatar" style="flex:none;width:${size}px;height:${size}px;border-radius:50%;background:radial-gradient(circle at 50% 38%,#f4d3b5 0 22%,transparent 23%),radial-gradient(circle at 50% 100%,${c} 0 45%,transparent 46%),linear-gradient(#c7c7cc,#aeaeb2)"></div>`;
}

function badge(n, kind = "badge") {
  return `<span data-kind="${kind}" style="flex:none;display:inline-flex;align-items:center;justify-content:center;min-width:20px;height:20px;padding:0 6px;box-sizing:border-box;border-radius:10px;background:#ff3b30;color:#fff;font-size:13px;font-weight:600">${n}</span>`;
}

function statusBar(t, time) {
  const bars = [4, 6, 8, 10].map((h) => `<div style="width:3px;height:${h}px;background:${t.ink};border-radius:1px"></div>`).join("");
  const wifi = `<div style="width:15px;height:11px;position:relative;overflow:hidden">
    <div style="position:absolute;left:0;top:0;width:15px;height:15px;border-radius:50%;border:2px solid ${t.ink};box-sizing:border-box;clip-path:polygon(0 0,100% 0,50% 70%)"></div>
    <div style="position:absolute;left:5px;top:6px;width:5px;height:5px;border-radius:50%;background:${t.ink}"></div></div>`;
  const battery = `<div style="width:24px;height:11px;border:1px solid ${t.grey};border-radius:3px;padding:1px;box-sizing:border-box"><div style="width:70%;height:100%;background:${t.ink};border-radius:1px"></div></div>`;
  return `<div style="display:flex;justify-content:space-between;align-items:center;height:44px;padding:0 26px 0 32px">
    <span data-kind="status" style="font-size:16px;font-weight:600">${time}</span>
    <div style="display:flex;gap:5px;align-items:center"><div style="display:flex;gap:2px;align-items:flex-end">${bars}</div>${wifi}${battery}</div></div>`;
}

function tabBar(t, labels, active = 0) {
  const tabs = labels.map((l, i) => `<div style="display:flex;flex-direction:column;align-items:center;gap:3px;color:${i === active ? t.accent : t.grey}">
      <div style="width:24px;height:22px;border-radius:6px;background:currentColor"></div>
      <span data-kind="tab" style="font-size:10px;font-weight:500">${l}</span></div>`).join("");
  return `<div style="position:absolute;left:0;right:0;bottom:0;height:82px;background:${t.panel};border-top:1px solid ${t.rule};display:flex;justify-content:space-around;padding-top:8px;box-sizing:border-box">${tabs}</div>`;
}

function searchField(t, placeholder) {
  return `<div style="margin:6px 16px 10px;height:36px;border-radius:10px;background:${t === THEMES.dark ? "#2c2c2e" : "#e3e3e8"};display:flex;align-items:center;gap:6px;padding:0 8px">
    <div style="width:14px;height:14px;position:relative"><div style="width:10px;height:10px;border:2px solid ${t.grey};border-radius:50%;box-sizing:border-box"></div><div style="position:absolute;left:9px;top:9px;width:6px;height:2px;background:${t.grey};transform:rotate(45deg)"></div></div>
    <span data-kind="grey" style="color:${t.grey};font-size:17px">${placeholder}</span></div>`;
}

function title(text, size = 34) {
  return `<div data-kind="title" style="font-size:${size}px;font-weight:700;padding:4px 16px 8px">${text}</div>`;
}

// A row of a list: an icon or an avatar, a label, grey detail text, an
// optional badge or value at the right.
function rows(t, items, leading) {
  return `<div style="margin:0 16px 20px;background:${t.panel};border-radius:10px;overflow:hidden">${items.map((r, i) => `
    <div style="display:flex;align-items:center;gap:12px;padding:${r.sub ? 10 : 8}px 14px;min-height:28px;${i ? `border-top:1px solid ${t.rule}` : ""}">
      ${leading === "avatar" ? avatar(i + r.label.length, 44) : icon(i + r.label.length)}
      <div style="flex:1;min-width:0">
        <div data-kind="row" style="font-size:17px;white-space:nowrap;overflow:hidden">${r.label}</div>
        ${r.sub ? `<div data-kind="grey" style="font-size:15px;color:${t.grey};white-space:nowrap;overflow:hidden">${r.sub}</div>` : ""}
      </div>
      ${r.value ? `<span data-kind="grey" style="font-size:17px;color:${t.grey}">${r.value}</span>` : ""}
      ${r.badge ? badge(r.badge) : ""}
      <div style="width:8px;height:8px;border-right:2px solid ${t.grey};border-top:2px solid ${t.grey};transform:rotate(45deg)"></div>
    </div>`).join("")}</div>`;
}

function photo(seed, w, h, extra = "") {
  const a = ICON_COLOURS[seed % 10], b = ICON_COLOURS[(seed + 4) % 10], c = ICON_COLOURS[(seed + 7) % 10];
  return `<div class="photo" style="position:relative;width:${w};height:${h};background:
    radial-gradient(circle at ${20 + (seed * 13) % 60}% ${30 + (seed * 7) % 40}%,${a}cc 0,transparent 40%),
    radial-gradient(ellipse at ${70 - (seed * 11) % 50}% 70%,${b}bb 0,transparent 55%),
    linear-gradient(${seed * 37 % 360}deg,${c},#1b2a3a);${extra}"></div>`;
}

const TEMPLATES = {
  lock(t, c) {
    const banners = c.banners.map((b, i) => `
      <div style="margin:0 10px 8px;padding:12px 14px;border-radius:20px;background:rgba(40,40,40,0.55);backdrop-filter:blur(20px);display:flex;gap:10px;color:#fff">
        ${icon(i + 2, 38, 9)}
        <div style="flex:1;min-width:0"><div style="display:flex;justify-content:space-between">
          <span data-kind="banner" style="font-size:15px;font-weight:600">${b.app}</span><span data-kind="banner" style="font-size:13px;color:#d0d0d0">${b.when}</span></div>
          <div data-kind="banner" style="font-size:15px">${b.text}</div></div></div>`).join("");
    return `<div style="position:absolute;inset:0">${photo(c.seed, "100%", "100%")}</div>
      <div style="position:relative;color:#fff">${statusBar({ ...t, ink: "#fff", grey: "#ddd" }, "")}
        <div data-kind="title" style="text-align:center;font-size:18px;font-weight:600;margin-top:10px">${c.date}</div>
        <div data-kind="title" style="text-align:center;font-size:84px;font-weight:600;line-height:1">${c.time}</div>
        <div style="height:${c.gap}px"></div>${banners}</div>`;
  },
  list(t, c) {
    return `${statusBar(t, c.time)}${title(c.title)}${searchField(t, c.search)}
      ${c.sections.map((s) => `${s.head ? `<div data-kind="grey" style="font-size:13px;color:${t.grey};padding:0 32px 6px">${s.head}</div>` : ""}${rows(t, s.rows, c.leading)}`).join("")}
      ${c.tabs ? tabBar(t, c.tabs, 1) : ""}`;
  },
  calendar(t, c) {
    const days = c.days.map((d, i) => `<div style="flex:1;text-align:center"><div data-kind="grey" style="font-size:11px;color:${t.grey}">${d[0]}</div>
      <div data-kind="row" style="font-size:19px;margin-top:4px;${i === c.today ? `background:#ff3b30;color:#fff;border-radius:50%;width:34px;height:34px;line-height:34px;margin:4px auto 0` : ""}">${d[1]}</div></div>`).join("");
    const events = c.events.map((e) => `<div style="display:flex;gap:10px;margin:0 16px 10px;align-items:stretch">
      <div data-kind="grey" style="width:48px;font-size:13px;color:${t.grey};text-align:right">${e.at}</div>
      <div style="width:5px;border-radius:3px;background:${e.colour}"></div>
      <div style="flex:1;padding:6px 10px;border-radius:6px;background:${e.colour}33"><div data-kind="row" style="font-size:15px;font-weight:600">${e.title}</div>
      <div data-kind="grey" style="font-size:13px;color:${t.grey}">${e.where}</div></div></div>`).join("");
    return `${statusBar(t, c.time)}${title(c.title, 28)}<div style="display:flex;padding:0 8px 14px">${days}</div>
      <div style="border-top:1px solid ${t.rule};padding-top:12px">${events}</div>${tabBar(t, c.tabs, 0)}`;
  },
  chart(t, c) {
    const max = Math.max(...c.bars.map((b) => b[1]));
    const bars = c.bars.map((b) => `<div style="flex:1;display:flex;flex-direction:column;align-items:center;justify-content:flex-end;gap:4px">
      <div style="width:60%;height:${Math.round((150 * b[1]) / max)}px;background:${c.colour};border-radius:4px 4px 0 0"></div>
      <span data-kind="chart" style="font-size:11px;color:${t.grey}">${b[0]}</span></div>`).join("");
    const axis = c.axis.map((a) => `<span data-kind="chart" style="font-size:11px;color:${t.grey}">${a}</span>`).join("");
    return `${statusBar(t, c.time)}${title(c.title)}
      <div style="margin:0 16px 16px;padding:14px;background:${t.panel};border-radius:12px">
        <div data-kind="grey" style="font-size:13px;color:${t.grey};font-weight:600">${c.caption}</div>
        <div data-kind="row" style="font-size:28px;font-weight:700">${c.total}</div>
        <div style="display:flex;height:190px;margin-top:10px"><div style="flex:1;display:flex;gap:2px;border-bottom:1px solid ${t.rule}">${bars}</div>
        <div style="display:flex;flex-direction:column;justify-content:space-between;padding:0 0 18px 6px">${axis}</div></div></div>
      ${rows(t, c.rows, "icon")}${tabBar(t, c.tabs, 2)}`;
  },
  keyboard(t, c) {
    const keyRows = ["qwertyuiop", "asdfghjkl", "zxcvbnm"].map((r, i) => `<div style="display:flex;justify-content:center;gap:6px;margin-bottom:11px;padding:0 ${i === 1 ? 20 : i === 2 ? 46 : 3}px">
      ${[...r].map((k) => `<div style="flex:1;height:42px;border-radius:5px;background:${t === THEMES.dark ? "#6b6b6b" : "#fff"};box-shadow:0 1px 0 #0004;display:flex;align-items:center;justify-content:center"><span data-kind="key" style="font-size:22px">${c.upper ? k.toUpperCase() : k}</span></div>`).join("")}</div>`).join("");
    const bubbles = c.messages.map((m) => `<div style="display:flex;justify-content:${m.mine ? "flex-end" : "flex-start"};margin:0 12px 8px">
      <div data-kind="row" style="max-width:70%;padding:7px 12px;border-radius:18px;font-size:17px;background:${m.mine ? t.accent : t === THEMES.dark ? "#26252a" : "#e9e9eb"};color:${m.mine ? "#fff" : t.ink}">${m.text}</div></div>`).join("");
    return `${statusBar(t, c.time)}<div style="display:flex;flex-direction:column;align-items:center;padding:6px 0 12px">${avatar(3, 50)}
      <span data-kind="grey" style="font-size:12px;color:${t.grey};margin-top:4px">${c.who}</span></div>${bubbles}
      <div style="position:absolute;left:0;right:0;bottom:0;background:${t === THEMES.dark ? "#2b2b2b" : "#d1d3d9"};padding:10px 0 30px">
        <div style="display:flex;gap:6px;justify-content:space-around;padding:0 8px 10px">${c.suggestions.map((s) => `<span data-kind="key" style="font-size:16px">${s}</span>`).join("")}</div>
        ${keyRows}<div style="display:flex;gap:6px;padding:0 3px"><div style="width:88px;height:42px;border-radius:5px;background:${t === THEMES.dark ? "#464646" : "#adb3bc"};display:flex;align-items:center;justify-content:center"><span data-kind="key" style="font-size:16px">123</span></div>
        <div style="flex:1;height:42px;border-radius:5px;background:${t === THEMES.dark ? "#6b6b6b" : "#fff"};display:flex;align-items:center;justify-content:center"><span data-kind="key" style="font-size:16px">${c.space}</span></div>
        <div style="width:88px;height:42px;border-radius:5px;background:${t === THEMES.dark ? "#464646" : "#adb3bc"};display:flex;align-items:center;justify-content:center"><span data-kind="key" style="font-size:16px">${c.enter}</span></div></div></div>`;
  },
  home(t, c) {
    const apps = c.apps.map((a, i) => `<div style="display:flex;flex-direction:column;align-items:center;gap:5px;position:relative">
      ${icon(i, 60, 14)}${a.badge ? `<div style="position:absolute;right:-6px;top:-6px">${badge(a.badge)}</div>` : ""}
      <span data-kind="photo" style="font-size:12px;color:#fff;text-shadow:0 1px 2px #0008">${a.name}</span></div>`).join("");
    return `<div style="position:absolute;inset:0">${photo(c.seed, "100%", "100%")}</div><div style="position:relative;color:#fff">
      ${statusBar({ ...t, ink: "#fff", grey: "#ddd" }, c.time)}
      <div style="margin:10px 20px 20px;padding:14px;border-radius:22px;background:rgba(255,255,255,0.25)">
        <div data-kind="photo" style="font-size:15px;font-weight:600">${c.widget[0]}</div><div data-kind="photo" style="font-size:40px;font-weight:300">${c.widget[1]}</div>
        <div data-kind="photo" style="font-size:13px">${c.widget[2]}</div></div>
      <div style="display:grid;grid-template-columns:repeat(4,1fr);row-gap:22px;padding:0 14px">${apps}</div></div>`;
  },
  photos(t, c) {
    const tiles = c.captions.map((cap, i) => `<div style="position:relative;height:170px;border-radius:10px;overflow:hidden">${photo(c.seed + i, "100%", "100%")}
      <div style="position:absolute;left:0;right:0;bottom:0;padding:18px 10px 8px;background:linear-gradient(transparent,#000a)">
      <div data-kind="photo" style="color:#fff;font-size:15px;font-weight:600">${cap[0]}</div><div data-kind="photo" style="color:#eee;font-size:12px">${cap[1]}</div></div></div>`).join("");
    return `${statusBar(t, c.time)}${title(c.title)}<div data-kind="grey" style="font-size:15px;color:${t.grey};padding:0 16px 10px">${c.sub}</div>
      <div style="display:grid;grid-template-columns:1fr 1fr;gap:8px;padding:0 16px">${tiles}</div>${tabBar(t, c.tabs, 3)}`;
  },
  contact(t, c) {
    const fields = c.fields.map((f) => `<div style="margin:0 16px 10px;padding:10px 14px;background:${t.panel};border-radius:10px">
      <div data-kind="grey" style="font-size:13px;color:${t.grey}">${f[0]}</div><div data-kind="row" style="font-size:17px;color:${f[2] ? t.accent : t.ink}">${f[1]}</div></div>`).join("");
    const actions = c.actions.map((a, i) => `<div style="flex:1;display:flex;flex-direction:column;align-items:center;gap:4px;padding:8px 0;background:${t.panel};border-radius:10px">
      <div style="width:22px;height:22px;border-radius:${i % 2 ? 4 : 11}px;background:${t.accent}"></div><span data-kind="tab" style="font-size:11px;color:${t.accent}">${a}</span></div>`).join("");
    return `${statusBar(t, c.time)}<div style="display:flex;flex-direction:column;align-items:center;padding:10px 0 14px">${avatar(c.seed, 96)}
      <div data-kind="title" style="font-size:28px;font-weight:600;margin-top:8px">${c.name}</div></div>
      <div style="display:flex;gap:8px;margin:0 16px 16px">${actions}</div>${fields}`;
  },
};

function page(screen) {
  const t = THEMES[screen.theme];
  return `<!doctype html><html><head><meta charset="utf-8"><style>
    html,body{margin:0;padding:0;width:100%;height:100%;overflow:hidden}
    body{position:relative;background:${t.bg};color:${t.ink};font-family:${FONTS[screen.font]},sans-serif;-webkit-font-smoothing:antialiased}
    </style></head><body>${TEMPLATES[screen.template](t, screen.content)}</body></html>`;
}

export { page, THEMES };
