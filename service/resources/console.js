// The DJ's web console. The app opens it with the session in the address's
// fragment (jkAccess, jkEvent, jkUuid). The fragment is taken off the address
// at once and the token is kept in this page's memory only; everything shown
// is set as text.
"use strict";

(() => {
  const session = new URLSearchParams(location.hash.replace(/^#/, ""));
  if (location.hash)
    history.replaceState(null, "", location.pathname + location.search);
  const token = session.get("jkAccess") || "";
  const eventId = session.get("jkEvent") || "";

  const $ = (id) => document.getElementById(id);
  const status = (text) => { $("status").textContent = text; };
  // One language, the one the service set on <html lang> from the browser's
  // Accept-Language.
  const TEXTS = {
    de: {
      title: "Web-Konsole",
      pending: "Offene Wünsche",
      noRequests: "Keine offenen Wünsche.",
      loading: "Wird geladen …",
      openFromApp: "Öffne die Web-Konsole aus der Jukora-App, um dich anzumelden.",
      expired: "Diese Sitzung gilt nicht mehr: Öffne die Web-Konsole noch einmal aus der Jukora-App.",
    },
    en: {
      title: "Web console",
      pending: "Pending requests",
      noRequests: "No pending requests.",
      loading: "Loading …",
      openFromApp: "Open the web console from the Jukora app to sign in.",
      expired: "The session is not usable any more: open the web console from the Jukora app again.",
    },
  };
  const t = TEXTS[document.documentElement.lang] || TEXTS.de;
  for (const el of document.querySelectorAll("[data-text]")) el.textContent = t[el.dataset.text];
  document.title = t.title;
  status(t.loading);

  async function get(path, withToken) {
    const headers = withToken ? { Authorization: "Bearer " + token } : {};
    const response = await fetch(path, { headers, credentials: "omit", cache: "no-store" });
    if (!response.ok)
      throw new Error("HTTP " + response.status);
    return response.json();
  }

  async function start() {
    if (!token || !eventId || !/^[A-Za-z0-9_-]{1,64}$/.test(eventId)) {
      status(t.openFromApp);
      return;
    }
    try {
      const profile = await get("/api/dj/profile", true);
      $("dj-email").textContent = String(profile.email || "");
      const event = await get("/api/events/" + encodeURIComponent(eventId), false);
      $("event-name").textContent = String(event.event_name || "");
      const list = await get("/api/events/" + encodeURIComponent(eventId) + "/requests?status=pending", true);
      const requests = Array.isArray(list.requests) ? list.requests : [];
      const ol = $("requests");
      ol.replaceChildren();
      for (const request of requests) {
        const li = document.createElement("li");
        li.textContent = String(request.title || "") + " – " + String(request.artist || "");
        ol.appendChild(li);
      }
      $("no-requests").hidden = requests.length > 0;
      $("event").hidden = false;
      status("");
    } catch (error) {
      status(t.expired);
    }
  }

  start();
})();
