// The page of a web demo: what vireo-sim and its window do on the PC, for a program built to
// WebAssembly. It fetches the program, its fonts and the SD card, starts the program with the
// console's environment, shows its frames over the game picture, feeds it the keyboard, the
// mouse (as the touch screen) and gamepads through the link block in the module's memory, and
// runs the loader cycle: the overlay the program asks for next, or the menu again. The card
// lives in IndexedDB between programs and visits.
//
// The page reads its settings from <script type="application/json" id="vireo-page"> and the
// site's programs from site.json. Query parameters: lang=TAG (system language), script=URL (run
// an input script on the virtual clock instead of the keyboard: the test mode), fail=SERVICE (a
// service whose start fails, to see a fatal error), fresh=1 (the card as packaged, not as saved).
"use strict";

(() => {
  // The window's default key map (vireo-sim --window): control, button bits, keys.
  const KEYS = [
    ["A", 1 << 0, ["x"]], ["B", 1 << 1, ["z"]], ["X", 1 << 2, ["s"]], ["Y", 1 << 3, ["a"]],
    ["L", 1 << 6, ["q"]], ["R", 1 << 7, ["w"]], ["ZL", 1 << 8, ["1"]], ["ZR", 1 << 9, ["2"]],
    ["SL", (1 << 24) | (1 << 26), ["3"]], ["SR", (1 << 25) | (1 << 27), ["4"]],
    ["DLEFT", 1 << 12, ["ArrowLeft"]], ["DUP", 1 << 13, ["ArrowUp"]],
    ["DRIGHT", 1 << 14, ["ArrowRight"]], ["DDOWN", 1 << 15, ["ArrowDown"]],
    ["LS", 1 << 4, ["c"]], ["RS", 1 << 5, ["v"]], ["PLUS", 1 << 10, ["Enter"]], ["MINUS", 1 << 11, ["Backspace"]],
    ["LSLEFT", 1 << 16, ["f"]], ["LSUP", 1 << 17, ["t"]], ["LSRIGHT", 1 << 18, ["h"]], ["LSDOWN", 1 << 19, ["g"]],
    ["RSLEFT", 1 << 20, ["j"]], ["RSUP", 1 << 21, ["i"]], ["RSRIGHT", 1 << 22, ["l"]], ["RSDOWN", 1 << 23, ["k"]],
    ["COMBO", (1 << 6) | (1 << 15) | (1 << 5), ["F1"]],
    ["HOME", "home", ["Home"]], ["POWER", "power", ["End"]], ["SCREENSHOT", "shot", ["F12"]],
  ];
  // Gamepad API "standard" buttons by position, as the window maps a game controller's.
  const PAD_BUTTONS = [1 << 1, 1 << 0, 1 << 3, 1 << 2, 1 << 6, 1 << 7, 1 << 8, 1 << 9, 1 << 11, 1 << 10,
                       1 << 4, 1 << 5, 1 << 13, 1 << 15, 1 << 12, 1 << 14, "home"];
  // The link block's fields, in the order of vireo_link_layout (platform/web/link.cpp).
  const LINK_FIELDS = ["magic", "buttons", "sticks", "touch", "homePresses", "powerPresses", "closeRequested",
                       "frameSeq", "frameNumber", "frameWidth", "frameHeight", "layerX", "layerY", "layerWidth",
                       "layerHeight", "layerCreated", "gameReceivesInput", "frame", "statusNowNs", "statusFrames"];
  // The loader stops a cycle in which programs keep failing at their start: this many in a row
  // that ended without a frame and with a failure.
  const RESTART_LIMIT = 3;
  const EXIT_FATAL = 70;

  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const page = JSON.parse($("vireo-page").textContent);
  const canvas = $("vireo-screen");
  const ctx = canvas.getContext("2d");
  const statusLine = $("vireo-status");

  // What tests and curious visitors can read: window.vireo.
  const state = { phase: "loading", programs: [], shots: {}, stderr: [], result: null, firstFrameMs: null,
                  frames: 0, message: "" };
  window.vireo = state;

  function say(text, kind) {
    statusLine.textContent = text;
    statusLine.className = kind || "";
    state.message = text;
  }

  function fail(title, lines) {
    state.phase = "stopped";
    const box = $("vireo-error");
    box.hidden = false;
    box.querySelector("h2").textContent = title;
    box.querySelector("pre").textContent = lines.join("\n");
    say(title, "error");
  }

  // ---------------------------------------------------------------- isolation

  // Threads need SharedArrayBuffer, which only a cross-origin isolated page has. A host that
  // cannot send the headers gets them from coi-sw.js after one reload (https or localhost).
  async function isolate() {
    if (self.crossOriginIsolated) return true;
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return false;
    if (sessionStorage.getItem("vireo-isolation-reload")) return false;
    await navigator.serviceWorker.register("coi-sw.js");
    await navigator.serviceWorker.ready;
    sessionStorage.setItem("vireo-isolation-reload", "1");
    location.reload();
    return new Promise(() => {});
  }

  // ---------------------------------------------------------------- packages and the card

  async function fetchBytes(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  /// A data package (tools/web/make_data.py): a Map of path -> bytes.
  async function fetchPackage(base) {
    const [index, blob] = await Promise.all([fetch(base + ".json").then((r) => {
      if (!r.ok) throw new Error(`${base}.json: ${r.status}`);
      return r.json();
    }), fetchBytes(base + ".data")]);
    const files = new Map();
    for (const f of index.files) files.set(f.path, blob.slice(f.offset, f.offset + f.size));
    return files;
  }

  const DB_NAME = "vireo-cards";
  function openDb() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(DB_NAME, 1);
      request.onupgradeneeded = () => request.result.createObjectStore("cards");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }
  async function dbDo(mode, action) {
    const db = await openDb();
    return new Promise((resolve, reject) => {
      const tx = db.transaction("cards", mode);
      const request = action(tx.objectStore("cards"));
      tx.oncomplete = () => { db.close(); resolve(request.result); };
      tx.onerror = tx.onabort = () => { db.close(); reject(tx.error); };
    });
  }
  const cardKey = () => `${location.pathname.replace(/[^/]*$/, "")}${page.card}`;
  const loadSavedCard = () => dbDo("readonly", (s) => s.get(cardKey())).catch(() => undefined);
  const saveCard = (files) => dbDo("readwrite", (s) => s.put(files, cardKey()));
  const forgetCard = () => dbDo("readwrite", (s) => s.delete(cardKey()));

  /// Every file below `dir` of a module's file system: path below dir -> bytes.
  function readTree(FS, dir) {
    const files = new Map();
    const walk = (path, rel) => {
      for (const name of FS.readdir(path)) {
        if (name === "." || name === "..") continue;
        const full = `${path}/${name}`, sub = rel ? `${rel}/${name}` : name;
        const st = FS.lstat(full);
        if (FS.isDir(st.mode)) walk(full, sub);
        else if (FS.isFile(st.mode)) files.set(sub, FS.readFile(full));
      }
    };
    try { walk(dir, ""); } catch (e) { /* no such folder: nothing in it */ }
    return files;
  }

  function writeTree(FS, dir, files) {
    FS.mkdirTree(dir);
    for (const [path, data] of files) {
      const slash = path.lastIndexOf("/");
      if (slash > 0) FS.mkdirTree(`${dir}/${path.slice(0, slash)}`);
      FS.writeFile(`${dir}/${path}`, data);
    }
  }

  /// A cheap fingerprint of a folder: paths, sizes and change times.
  function treeStamp(FS, dir) {
    const parts = [];
    const walk = (path) => {
      for (const name of FS.readdir(path)) {
        if (name === "." || name === "..") continue;
        const full = `${path}/${name}`, st = FS.lstat(full);
        if (FS.isDir(st.mode)) walk(full);
        else parts.push(`${full}:${st.size}:${+st.mtime}`);
      }
    };
    try { walk(dir); } catch (e) { /* gone */ }
    return parts.join("|");
  }

  // ---------------------------------------------------------------- the loader

  /// The argument string split as the console's loader splits it (quotes group, "" is a quote).
  function splitArguments(text) {
    const out = [];
    let word = null, quoted = false;
    for (let i = 0; i < text.length; ++i) {
      const c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') { word += '"'; ++i; }
        else if (c === '"') quoted = false;
        else word += c;
      } else if (c === " " || c === "\t") {
        if (word !== null) out.push(word);
        word = null;
      } else if (c === '"') {
        quoted = true;
        word = word ?? "";
      } else {
        word = (word ?? "") + c;
      }
    }
    if (word !== null) out.push(word);
    return out;
  }

  const hexToBytes = (hex) => new Uint8Array((hex.match(/../g) || []).map((h) => parseInt(h, 16)));
  const utf8 = (bytes) => new TextDecoder().decode(bytes);

  /// The host program an overlay file names (a line VIREO-HOST-PROGRAM=NAME), or "".
  function hostProgramOf(bytes) {
    const text = new TextDecoder("latin1").decode(bytes);
    const m = /(?:^|\n)VIREO-HOST-PROGRAM=([A-Za-z0-9._-]{1,64})[\r\n]/.exec(text);
    return m && m[1] !== "." && m[1] !== ".." ? m[1] : "";
  }

  // ---------------------------------------------------------------- the screen

  const rgba8 = new Uint32Array(65536);  // RGBA4444 -> RGBA8, each 4-bit channel c as c x 17
  for (let p = 0; p < 65536; ++p)
    rgba8[p] = ((p & 15) * 17) | (((p >> 4) & 15) * 17) << 8 | (((p >> 8) & 15) * 17) << 16 | ((p >> 12) * 17) << 24;

  const game = new Image();
  game.src = page.background || "game.png";
  const layerCanvas = document.createElement("canvas");
  const layerCtx = layerCanvas.getContext("2d");
  let frameImage = null;
  const layerBox = { x: 0, y: 0, w: 672, h: 1080, shown: false };

  function drawScreen() {
    ctx.imageSmoothingEnabled = true;
    if (game.complete && game.naturalWidth) ctx.drawImage(game, 0, 0, canvas.width, canvas.height);
    else { ctx.fillStyle = "#3a6fd8"; ctx.fillRect(0, 0, canvas.width, canvas.height); }
    if (layerBox.shown && frameImage) {
      const k = canvas.width / 1920;  // the layer's box is in the 1920 x 1080 screen
      ctx.drawImage(layerCanvas, layerBox.x * k, layerBox.y * k, layerBox.w * k, layerBox.h * k);
    }
  }
  game.onload = drawScreen;

  function showPixels(words, width, height) {
    if (!frameImage || frameImage.width !== width || frameImage.height !== height) {
      frameImage = new ImageData(width, height);
      layerCanvas.width = width;
      layerCanvas.height = height;
    }
    const out = new Uint32Array(frameImage.data.buffer);
    for (let i = 0; i < out.length; ++i) out[i] = rgba8[words[i]];
    layerCtx.putImageData(frameImage, 0, 0);
  }

  // ---------------------------------------------------------------- input

  const input = { keys: 0, pad: 0, sticks: [0, 0, 0, 0], touch: 0, home: 0, power: 0 };
  const keyControl = new Map();
  for (const [, bits, keys] of KEYS) for (const k of keys) keyControl.set(k.toLowerCase(), bits);
  const held = new Map();  // key -> bits while down

  function onKey(event, down) {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    const bits = keyControl.get(event.key.toLowerCase());
    if (bits === undefined) return;
    event.preventDefault();
    const key = event.key.toLowerCase();
    if (typeof bits === "string") {
      if (down && !event.repeat) systemKey(bits);
      return;
    }
    if (down) held.set(key, bits); else held.delete(key);
    input.keys = 0;
    for (const b of held.values()) input.keys |= b;
  }
  function systemKey(what) {
    if (what === "home") input.home++;
    else if (what === "power") input.power++;
    else if (what === "shot") {
      const a = document.createElement("a");
      a.href = canvas.toDataURL("image/png");
      a.download = `${page.name}-${Date.now()}.png`;
      a.click();
    }
  }
  addEventListener("keydown", (e) => onKey(e, true));
  addEventListener("keyup", (e) => onKey(e, false));
  addEventListener("blur", () => { held.clear(); input.keys = 0; });

  // The mouse (and a finger) is the touch screen: a point of the screen as framebuffer pixels
  // through the layer's box; right of the layer it goes beyond the framebuffer, as on the console.
  function touchAt(event) {
    const r = canvas.getBoundingClientRect();
    const sx = (event.clientX - r.left) * 1920 / r.width, sy = (event.clientY - r.top) * 1080 / r.height;
    const fbW = layerCanvas.width || 448, fbH = layerCanvas.height || 720;
    const x = Math.floor((sx - layerBox.x) * fbW / layerBox.w), y = Math.floor((sy - layerBox.y) * fbH / layerBox.h);
    if (x < 0 || y < 0) return 0;
    return (0x80000000 | (Math.min(y, 0x7fff) << 15) | Math.min(x, 0x7fff)) >>> 0;
  }
  canvas.addEventListener("pointerdown", (e) => {
    canvas.focus();
    canvas.setPointerCapture(e.pointerId);
    input.touch = touchAt(e);
  });
  canvas.addEventListener("pointermove", (e) => { if (input.touch) input.touch = touchAt(e) || input.touch; });
  for (const type of ["pointerup", "pointercancel"]) canvas.addEventListener(type, () => { input.touch = 0; });

  let padHome = false;
  function pollGamepads() {
    let bits = 0, home = false;
    const sticks = [0, 0, 0, 0];
    for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
      if (!pad || pad.mapping !== "standard") continue;
      pad.buttons.forEach((b, i) => {
        if (!b.pressed || PAD_BUTTONS[i] === undefined) return;
        if (PAD_BUTTONS[i] === "home") home = true; else bits |= PAD_BUTTONS[i];
      });
      // Gamepad y grows downwards; the console's upwards.
      const axis = (v) => Math.abs(v) < 0.1 ? 0 : Math.round(Math.max(-1, Math.min(1, v)) * 32767);
      for (let i = 0; i < 4 && i < pad.axes.length; ++i) if (!sticks[i]) sticks[i] = axis(i % 2 ? -pad.axes[i] : pad.axes[i]);
    }
    if (home && !padHome) input.home++;
    padHome = home;
    input.pad = bits;
    input.sticks = sticks;
  }

  // ---------------------------------------------------------------- one program

  let site = { programs: {}, menu: null };
  const factories = new Map();

  /// The module factory of a program (its NAME.js defines vireoProgram).
  function factoryOf(program) {
    if (factories.has(program)) return factories.get(program);
    const loading = new Promise((resolve, reject) => {
      const s = document.createElement("script");
      s.src = `${program}.js`;
      s.onload = () => resolve(window.vireoProgram);
      s.onerror = () => reject(new Error(`${program}.js could not be loaded`));
      document.head.appendChild(s);
    });
    factories.set(program, loading);
    return loading;
  }

  const packages = new Map();
  function packageOf(base) {
    if (!packages.has(base)) packages.set(base, fetchPackage(base));
    return packages.get(base);
  }

  /// The fonts a program gets: its own package, and what it lacks from the page's.
  async function fontsFor(program) {
    const own = site.programs[program]?.fonts;
    const pageFonts = await packageOf(page.fonts);
    if (!own || own === page.fonts) return pageFonts;
    const fonts = new Map(await packageOf(own));
    for (const [path, data] of pageFonts) if (!fonts.has(path)) fonts.set(path, data);
    return fonts;
  }

  /// Runs one program to its end: {status, aborted, stderr, loaderState, card, shots, framed}.
  async function runProgram(run) {
    const [factory, fonts] = await Promise.all([factoryOf(run.program), fontsFor(run.program)]);
    const stderr = [];
    let done;
    const ended = new Promise((resolve) => { done = resolve; });
    let module = null, framed = false, lastSeq = -1, cardStamp = "", saving = null;
    const env = {
      VIREO_SD: "/sd", VIREO_WORK_DIR: "", VIREO_LOADER_STATE: "/run/loader.json",
      VIREO_PROGRAM_NAME: run.program, VIREO_LANG: run.lang, VIREO_START_NS: String(run.startNs),
      VIREO_RUN_FRAMES: String(state.frames), VIREO_SCRIPT_CONTINUES: "1",
    };
    if (run.script !== null) {
      Object.assign(env, { VIREO_SCRIPT_FILE: "/run/script.txt", VIREO_SCRIPT_STATE: run.scriptState,
                           VIREO_CLOCK: "virtual", VIREO_SCRIPT_LIMIT_MS: "10000" });
    } else {
      Object.assign(env, { VIREO_LINK: "page", VIREO_CLOCK: "paced", VIREO_STOP_WHEN_IDLE: "0" });
    }
    if (run.fail) env.VIREO_FAIL_SERVICE = run.fail;
    if (params.get("log")) env.VIREO_LOG = "/run/log.jsonl";

    const options = {
      arguments: run.args,
      thisProgram: run.program,
      print: (text) => console.log(`${run.program}: ${text}`),
      printErr: (text) => { stderr.push(text); console.warn(`${run.program}: ${text}`); },
      preRun: [(M) => {
        writeTree(M.FS, "/fonts", fonts);
        writeTree(M.FS, "/sd", run.card);
        M.FS.mkdirTree("/run");
        M.FS.mkdirTree("/out");
        M.FS.chdir("/out");  // where a script's shots land
        if (run.script !== null) M.FS.writeFile("/run/script.txt", run.script);
        Object.assign(M.ENV, env);
      }],
      onExit: (status) => done({ status }),
      onAbort: (what) => done({ status: null, aborted: String(what) }),
    };
    try {
      module = await factory(options);
    } catch (e) {
      if (!module) return { status: null, aborted: String(e && e.message || e), stderr, card: run.card, shots: {} };
    }
    const M = module;
    state.shown = false;
    say(run.script !== null ? `running ${run.program} with the script`
        : run.program === site.menu && !run.args.length
          ? `${run.program} waits hidden: F1 (L + ↓ + right stick) opens it` : `${run.program} is running`);
    const heap32 = () => new Int32Array(M.wasmMemory.buffer);
    const at = {};
    const layoutWords = new Uint32Array(M.wasmMemory.buffer, M._vireo_link_layout(), LINK_FIELDS.length);
    LINK_FIELDS.forEach((name, i) => { at[name] = layoutWords[i] >> 2; });
    const frameAddress = layoutWords[LINK_FIELDS.indexOf("frame")];
    const startMs = performance.now();
    let raf = 0;

    const tick = () => {
      raf = requestAnimationFrame(tick);
      const h = heap32();
      if (run.script === null) {
        pollGamepads();
        Atomics.store(h, at.buttons, input.keys | input.pad);
        Atomics.store(h, at.buttons + 1, 0);
        for (let i = 0; i < 4; ++i) Atomics.store(h, at.sticks + i, input.sticks[i]);
        Atomics.store(h, at.touch, input.touch | 0);
        Atomics.store(h, at.homePresses, input.home);
        Atomics.store(h, at.powerPresses, input.power);
      }
      // Shown: it has drawn and holds the controllers (a hidden overlay gives them back).
      const shown = Atomics.load(h, at.frameNumber) > 0 && Atomics.load(h, at.gameReceivesInput) === 0;
      if (shown !== state.shown && run.program === site.menu && !run.args.length)
        say(shown ? `${run.program}: B, HOME (Home) or F1 hides it` : `${run.program} waits hidden: F1 (L + ↓ + right stick) opens it`);
      state.shown = shown;
      const seq = Atomics.load(h, at.frameSeq);
      if (seq & 1 || seq === lastSeq) return;
      const width = h[at.frameWidth], height = h[at.frameHeight];
      if (!width || !height) return;
      const words = new Uint16Array(M.wasmMemory.buffer, frameAddress, width * height).slice();
      if (Atomics.load(h, at.frameSeq) !== seq) return;  // written meanwhile: the next turn
      lastSeq = seq;
      Object.assign(layerBox, { x: h[at.layerX], y: h[at.layerY], w: h[at.layerWidth] || 672,
                                h: h[at.layerHeight] || 1080, shown: h[at.layerCreated] !== 0 });
      showPixels(words, width, height);
      drawScreen();
      if (!framed && state.firstFrameMs === null) state.firstFrameMs = Math.round(performance.now() - state.startedAt);
      framed = true;
      state.lastFrame = { width, height, words };
    };
    if (run.script === null) raf = requestAnimationFrame(tick);

    // What the program writes to the card is kept as it goes, so that a reload finds it.
    const keepCard = setInterval(() => {
      if (!run.persist) return;
      const stamp = treeStamp(M.FS, "/sd");
      if (stamp === cardStamp || saving) return;
      cardStamp = stamp;
      saving = saveCard(readTree(M.FS, "/sd")).catch(() => {}).finally(() => { saving = null; });
    }, 1000);
    cardStamp = treeStamp(M.FS, "/sd");

    const end = await ended;
    cancelAnimationFrame(raf);
    clearInterval(keepCard);
    const h = heap32();
    if (run.script === null) tick(), cancelAnimationFrame(raf);
    const statusFrames = h[at.statusFrames];
    framed = framed || statusFrames > state.frames;
    state.frames = Math.max(state.frames, statusFrames);
    let loaderState = null;
    try { loaderState = JSON.parse(utf8(M.FS.readFile("/run/loader.json"))); } catch (e) { /* none: it crashed */ }
    const card = readTree(M.FS, "/sd");
    if (run.persist) await saveCard(card).catch(() => {});
    const shots = Object.fromEntries(readTree(M.FS, "/out"));
    if (params.get("log")) state.log = (state.log || "") + utf8(M.FS.readFile("/run/log.jsonl"));
    state.stderr.push(...stderr);
    return { ...end, stderr, loaderState, card, shots, framed, ms: performance.now() - startMs };
  }

  // ---------------------------------------------------------------- the loader cycle

  async function cycle(first) {
    let run = first, failures = 0;
    for (;;) {
      state.phase = "running";
      state.programs.push(run.program);
      say(`starting ${run.program}…`);
      const r = await runProgram(run);
      state.runMs = (state.runMs || 0) + (r.ms || 0);
      Object.assign(state.shots, r.shots);
      const ls = r.loaderState;
      if (r.aborted !== undefined || r.status === EXIT_FATAL) {
        const title = r.aborted !== undefined ? `${run.program} crashed` : `${run.program} ended through a fatal error`;
        showFatal(title, r);
      }
      const failedStart = !r.framed && (r.aborted !== undefined || r.status !== 0);
      failures = failedStart ? failures + 1 : 0;
      if (failures >= RESTART_LIMIT) {
        const why = `${run.program} failed ${failures} times in a row without presenting a frame ` +
                    `(status ${r.status ?? "crashed"}); the loader cycle stops`;
        fail(why, r.stderr.length ? r.stderr : [`status ${r.status ?? r.aborted}`]);
        state.result = { status: r.status ?? 1, reason: "restart-guard" };
        return;
      }
      if (!ls || ls.stopped || ls.failed) {
        const status = ls && ls.failed ? 1 : r.status;
        state.result = { status, reason: ls ? (ls.failed ? "expectation" : "stopped") : "no-state", stderr: state.stderr };
        state.phase = "ended";
        if (ls && ls.failed) fail("an expectation of the script failed", state.stderr);
        else if (run.script !== null) say(`the script's run ended (status ${status})`);
        if (run.script === null || !ls) return;
        return;
      }
      const next = { ...run, startNs: ls.time_ns || 0, scriptState: ls.script ? JSON.stringify(ls.script) : "",
                     card: r.card };
      next.program = site.menu || page.program;
      next.args = site.menu ? [] : page.args;
      if (ls.next_load) {
        const path = utf8(hexToBytes(ls.next_load.path_hex)), args = utf8(hexToBytes(ls.next_load.args_hex));
        const file = path.startsWith("sdmc:/") && !path.split("/").includes("..") ? r.card.get(path.slice(6)) : undefined;
        const program = file ? hostProgramOf(file) : "";
        if (program && site.programs[program]) {
          next.program = program;
          // The loader's argument string starts with the file's own name, as argv[0].
          next.args = splitArguments(args).slice(1);
        } else {
          say(`${path}: ${!file ? "not on the card" : !program ? "names no program" : `${program} is not part of this site`}; back to the menu`);
        }
      }
      run = next;
    }
  }

  function showFatal(title, r) {
    const box = $("vireo-error");
    box.hidden = false;
    box.querySelector("h2").textContent = title;
    box.querySelector("pre").textContent =
      (r.stderr.length ? r.stderr : [r.aborted ?? `exit status ${r.status}`]).join("\n");
    state.fatal = { title, stderr: r.stderr };
  }

  // ---------------------------------------------------------------- the page

  function keyTable() {
    const body = $("vireo-keys");
    if (!body) return;
    const names = { ArrowLeft: "←", ArrowUp: "↑", ArrowRight: "→", ArrowDown: "↓" };
    const what = { COMBO: "the launch combination (L + ↓ + right stick)", HOME: "HOME", POWER: "POWER",
                   SCREENSHOT: "save a screenshot of the page's screen" };
    for (const [control, , keys] of KEYS) {
      const item = document.createElement("li"), key = document.createElement("kbd");
      key.textContent = keys.map((k) => names[k] || (k.length === 1 ? k.toUpperCase() : k)).join(", ");
      item.append(key, what[control] || control);
      body.append(item);
    }
  }

  async function main() {
    keyTable();
    drawScreen();
    const langs = page.langs && page.langs.length ? page.langs : ["en-US"];
    const select = $("vireo-lang");
    const lang = langs.includes(params.get("lang")) ? params.get("lang") : langs[0];
    if (select) {
      for (const l of langs) select.add(new Option(l, l, false, l === lang));
      select.onchange = () => { params.set("lang", select.value); location.search = params.toString(); };
      select.disabled = langs.length < 2;
    }
    if (!(await isolate())) {
      fail("This page needs cross-origin isolation", [
        "The programs run on threads, which need SharedArrayBuffer. Serve the site with the headers",
        "  Cross-Origin-Opener-Policy: same-origin",
        "  Cross-Origin-Embedder-Policy: require-corp",
        "or over https (or from localhost), where the page's service worker adds them."]);
      return;
    }
    sessionStorage.removeItem("vireo-isolation-reload");
    state.startedAt = performance.now();
    say("loading…");
    try {
      site = await fetch("site.json").then((r) => r.json());
    } catch (e) { /* a page alone: only its own program */ }
    site.programs = site.programs || {};
    if (!site.programs[page.program]) site.programs[page.program] = { fonts: page.fonts };
    if (site.menu && !site.programs[site.menu]) site.menu = null;

    const script = params.get("script");
    let card;
    const saved = script || params.get("fresh") ? undefined : await loadSavedCard();
    card = saved instanceof Map ? saved : await packageOf(page.card);
    const reset = $("vireo-reset");
    if (reset) reset.onclick = async () => {
      await forgetCard().catch(() => {});
      params.delete("fresh");
      location.search = params.toString();
    };
    let scriptText = null;
    if (script) scriptText = await fetchBytes(script);
    await cycle({ program: page.program, args: page.args || [], lang, startNs: 0, scriptState: "",
                  script: scriptText, fail: params.get("fail") || "", card, persist: scriptText === null });
  }

  main().catch((e) => {
    fail("The page could not start", [String(e && e.stack || e)]);
    state.result = { status: null, reason: "page-error", error: String(e) };
  });
})();
