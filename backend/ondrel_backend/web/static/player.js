// The film page's player. A playable file is played as it is and seeks inside the file; any
// other video is converted live by the server, and a seek asks for a new conversion starting
// at the chosen time, so the position shown is that start plus the video's own time.
(() => {
  "use strict";
  const root = document.getElementById("player");
  if (!root) return;
  const video = document.getElementById("video");
  const playButton = document.getElementById("play");
  const seek = document.getElementById("seek");
  const clock = document.getElementById("clock");
  const audioSelect = document.getElementById("audio");
  const fullscreen = document.getElementById("fullscreen");
  const muteButton = document.getElementById("mute");
  const volume = document.getElementById("volume");
  const resumeButton = document.getElementById("resume");
  const startOver = document.getElementById("start-over");

  const id = root.dataset.id;
  const direct = root.dataset.direct;
  const transcode = root.dataset.transcode;
  const knownDuration = parseFloat(root.dataset.duration) || 0;
  const resumeAt = parseFloat(root.dataset.resume) || 0;
  const REPORT_EVERY_MS = 10000;

  let mode = null;      // "direct" or "transcode" once something is loaded
  let offset = 0;       // where the running conversion starts in the film
  let audio = 0;
  let dragging = false;
  let retries = 0;
  let lastReport = 0;

  const total = () => knownDuration ||
    (mode === "direct" && Number.isFinite(video.duration) ? video.duration : 0);
  const position = () => (mode === "transcode" ? offset : 0) + (video.currentTime || 0);

  function timeText(seconds) {
    seconds = Math.max(0, Math.floor(seconds || 0));
    const h = Math.floor(seconds / 3600), m = Math.floor((seconds % 3600) / 60), s = seconds % 60;
    const mm = h ? String(m).padStart(2, "0") : String(m);
    return (h ? h + ":" : "") + mm + ":" + String(s).padStart(2, "0");
  }

  function render() {
    const now = position();
    root.dataset.position = now.toFixed(2);
    root.dataset.mode = mode || "";
    if (total() && Number(seek.max) !== total()) seek.max = total();
    if (!dragging) seek.value = now;
    clock.textContent = timeText(dragging ? Number(seek.value) : now) + " / " + timeText(total());
    playButton.textContent = video.paused ? "Play" : "Pause";
    renderSound();
  }

  // A muted video shows its slider at zero; unmuting brings back the level it had.
  function renderSound() {
    muteButton.textContent = video.muted ? "Unmute" : "Mute";
    muteButton.setAttribute("aria-pressed", video.muted ? "true" : "false");
    volume.value = video.muted ? 0 : video.volume;
  }

  function load(at, autoplay) {
    const end = total();
    at = Math.max(0, end ? Math.min(at, Math.max(0, end - 1)) : at);
    if (direct && audio === 0) {
      if (mode !== "direct") {
        mode = "direct";
        video.src = direct;
      }
      const go = () => {
        video.currentTime = at;
        if (autoplay) video.play().catch(() => {});
      };
      if (video.readyState >= 1) go(); else video.addEventListener("loadedmetadata", go, { once: true });
    } else {
      mode = "transcode";
      offset = at;
      video.src = transcode + "?start=" + at.toFixed(2) + "&audio=" + audio;
      if (autoplay) video.play().catch(() => {});
    }
    render();
  }

  function report(playing) {
    if (!mode) return;
    lastReport = Date.now();
    const body = JSON.stringify({ id, position: position(), duration: total() || null, playing });
    fetch("/api/progress", {
      method: "POST", body, keepalive: true, credentials: "same-origin",
      headers: { "Content-Type": "application/json" },
    }).catch(() => {});
  }

  playButton.addEventListener("click", () => {
    if (!mode) load(resumeAt, true);
    else if (video.paused) video.play().catch(() => {});
    else video.pause();
  });
  if (resumeButton) resumeButton.addEventListener("click", () => load(resumeAt, true));
  if (startOver) startOver.addEventListener("click", () => load(0, true));
  seek.addEventListener("input", () => { dragging = true; render(); });
  seek.addEventListener("change", () => {
    dragging = false;
    load(Number(seek.value), !video.paused || !mode);
  });
  if (audioSelect) {
    audioSelect.addEventListener("change", () => {
      audio = parseInt(audioSelect.value, 10) || 0;
      if (mode) load(position(), !video.paused);
    });
  }
  // The whole player goes full screen, so that its controls stay at hand there.
  fullscreen.addEventListener("click", () => {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (root.requestFullscreen) root.requestFullscreen().catch(() => {});
  });
  video.addEventListener("click", () => playButton.click());

  muteButton.addEventListener("click", () => {
    if (video.muted && video.volume === 0) video.volume = 1;
    video.muted = !video.muted;
  });
  volume.addEventListener("input", () => {
    const level = Math.min(1, Math.max(0, Number(volume.value) || 0));
    if (level > 0) video.volume = level;
    video.muted = level === 0;
  });
  video.addEventListener("volumechange", renderSound);

  video.addEventListener("timeupdate", () => {
    render();
    if (!video.paused && Date.now() - lastReport >= REPORT_EVERY_MS) report(true);
  });
  video.addEventListener("loadedmetadata", render);
  video.addEventListener("play", () => { retries = 0; render(); report(true); });
  video.addEventListener("pause", () => { render(); report(false); });
  video.addEventListener("ended", () => {
    // A conversion that stops short of the end lost its connection: carry on from there.
    if (mode === "transcode" && total() && position() < total() - 2 && retries < 3) {
      retries += 1;
      load(position(), true);
      return;
    }
    report(false);
    render();
  });
  video.addEventListener("error", () => {
    if (mode === "transcode" && retries < 3) {
      retries += 1;
      const at = position();
      setTimeout(() => load(at, true), 1000);
    } else {
      clock.textContent = "This video could not be played.";
    }
  });
  window.addEventListener("pagehide", () => { if (mode) report(false); });

  // A file played as it is shows its first frame at once; a conversion starts only on Play.
  if (direct) load(resumeAt, false);
  render();
})();
