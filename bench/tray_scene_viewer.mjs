// One viewer for the tray screenshot: signs in to the local web library as the administrator in
// a visible Debian chromium and plays the first film, then keeps playing until it is killed.
// With "headless" the browser draws no window (the screens walkthrough only needs the viewer).
// Usage: node bench/tray_scene_viewer.mjs <backend folder> <browser home> [headless]
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";

const require = createRequire(new URL("../tests/e2e/package.json", import.meta.url));
const { chromium } = require("playwright-core");
const [backendFolder, browserHome, mode] = process.argv.slice(2);
const headless = mode === "headless";
const BASE = "http://127.0.0.1:8000";

const password = fs.readFileSync(path.join(backendFolder, "FIRST-RUN-PASSWORD.txt"), "utf8").split("\n")[0].trim();
// No password bubble over the film.
fs.mkdirSync(path.join(browserHome, "profile", "Default"), { recursive: true });
fs.writeFileSync(path.join(browserHome, "profile", "Default", "Preferences"),
  JSON.stringify({ credentials_enable_service: false, profile: { password_manager_enabled: false } }));
const context = await chromium.launchPersistentContext(path.join(browserHome, "profile"), {
  executablePath: "/usr/bin/chromium", headless,
  args: ["--no-sandbox", "--test-type", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--mute-audio",
    ...(headless ? [] : ["--window-position=0,40", "--window-size=900,640"])],
  viewport: null,
  env: { ...process.env, HOME: browserHome, XDG_CONFIG_HOME: path.join(browserHome, ".config"),
    XDG_CACHE_HOME: path.join(browserHome, ".cache") },
});
const page = context.pages()[0] ?? await context.newPage();
await page.goto(`${BASE}/`);
await page.fill("input[name=username]", "admin");
await page.fill("input[name=password]", password);
await Promise.all([page.waitForURL(`${BASE}/`), page.click("button[type=submit]")]);
await Promise.all([page.waitForURL(/\/movie\//), page.locator(".movie").first().click()]);
await page.click("#play");
await page.waitForFunction(() => document.getElementById("video").currentTime > 1, null, { timeout: 60000 });
console.log("playing");
await new Promise(() => {});
