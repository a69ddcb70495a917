"""The HTML of the web library. Every value from the library, the settings or the request is
escaped here; URLs are built only from movie ids, which are hexadecimal."""

from html import escape
from urllib.parse import quote

BRAND = "Ondrel"


def duration_text(seconds):
    if not seconds or seconds <= 0:
        return ""
    minutes = int(round(seconds / 60))
    if minutes < 1:
        return f"{int(round(seconds))} s"
    hours, minutes = divmod(minutes, 60)
    return f"{hours} h {minutes:02d} min" if hours else f"{minutes} min"


def clock_text(seconds):
    seconds = int(max(0, seconds or 0))
    hours, rest = divmod(seconds, 3600)
    minutes, seconds = divmod(rest, 60)
    return f"{hours}:{minutes:02d}:{seconds:02d}" if hours else f"{minutes}:{seconds:02d}"


def document(title, body, body_class=""):
    return (
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        f"<title>{escape(title)} - {BRAND}</title>\n"
        "<link rel=\"stylesheet\" href=\"/theme.css\">\n"
        "<link rel=\"stylesheet\" href=\"/static/style.css\">\n"
        "</head>\n"
        f"<body class=\"{escape(body_class)}\">\n{body}\n</body>\n</html>\n"
    ).encode("utf-8")


def header(session, section="", query="", external=True):
    role = "Administrator" if session.is_admin else ("Read-only viewer" if session.read_only else "Viewer")
    links = [("/", "Library", section == "library")]
    if external:
        links.append(("/external", "External", section == "external"))
    current_mark = ' class="current" aria-current="page"'
    nav = "".join(f"<a href=\"{href}\"{current_mark if current else ''}>{label}</a>"
                  for href, label, current in links)
    return (
        "<header class=\"top\">\n"
        f"<a class=\"brand\" href=\"/\">{BRAND}</a>\n"
        f"<nav>{nav}</nav>\n"
        "<form class=\"search\" action=\"/\" method=\"get\" role=\"search\">"
        f"<input type=\"search\" name=\"q\" value=\"{escape(query)}\" placeholder=\"Search the library\" "
        "aria-label=\"Search the library\"></form>\n"
        f"<div class=\"account\"><span class=\"user\">{escape(session.username)}"
        f"<small>{role}</small></span>"
        "<form action=\"/logout\" method=\"post\"><button type=\"submit\" class=\"secondary\">Sign out</button></form>"
        "</div>\n</header>\n"
    )


def notice_banner(text):
    return f"<p class=\"banner\">{escape(text)}</p>\n" if text else ""


def login_page(message="", next_path="/", username="", error=False):
    note = ""
    if message:
        note = f"<p class=\"{'error' if error else 'note'}\" role=\"alert\">{escape(message)}</p>\n"
    body = (
        "<main class=\"login\">\n<form class=\"card\" action=\"/login\" method=\"post\">\n"
        f"<h1>{BRAND}</h1>\n<p class=\"muted\">Sign in to watch.</p>\n{note}"
        f"<input type=\"hidden\" name=\"next\" value=\"{escape(next_path)}\">\n"
        "<label>User name<input name=\"username\" autocomplete=\"username\" autocapitalize=\"none\" "
        f"spellcheck=\"false\" maxlength=\"64\" required value=\"{escape(username)}\"></label>\n"
        "<label>Password<input name=\"password\" type=\"password\" autocomplete=\"current-password\" "
        "maxlength=\"1024\" required></label>\n"
        "<button type=\"submit\">Sign in</button>\n</form>\n</main>"
    )
    return document("Sign in", body, "login-page")


def poster_markup(movie, has_poster):
    if has_poster:
        return f"<img src=\"/poster/{movie['id']}\" alt=\"\" loading=\"lazy\">"
    initial = (movie["title"].strip()[:1] or "?").upper()
    return f"<span class=\"placeholder\" aria-hidden=\"true\">{escape(initial)}</span>"


def library_page(session, movies, query, posters, progress, banner=""):
    if movies:
        cards = []
        for movie in movies:
            watched = progress.get(movie["id"])
            bar = ""
            if watched and movie.get("duration"):
                share = max(0.0, min(1.0, watched["position"] / movie["duration"]))
                bar = f"<meter class=\"watched\" min=\"0\" max=\"1\" value=\"{share:.3f}\"></meter>"
            year = f"<span class=\"year\">{escape(movie['year'])}</span>" if movie["year"] else ""
            cards.append(
                f"<li><a class=\"movie\" href=\"/movie/{movie['id']}\">"
                f"<span class=\"poster\">{poster_markup(movie, movie['id'] in posters)}{bar}</span>"
                f"<span class=\"title\">{escape(movie['title'])}</span>{year}</a></li>")
        content = f"<ul class=\"grid\">{''.join(cards)}</ul>"
    elif query:
        content = f"<p class=\"empty\">Nothing in the library matches “{escape(query)}”.</p>"
    else:
        content = "<p class=\"empty\">The library is empty. Movies appear here once the owner's movie folders are scanned.</p>"
    heading = f"Results for “{escape(query)}”" if query else "Library"
    count = f"<span class=\"count\">{len(movies)} movie{'s' if len(movies) != 1 else ''}</span>"
    body = (header(session, "library", query) + "<main>\n" + notice_banner(banner)
            + f"<h1>{heading} {count}</h1>\n{content}\n</main>")
    return document("Library", body)


def external_page(session, items, folder_set, banner=""):
    if items:
        rows = "".join(
            f"<li><a class=\"movie\" href=\"/external/{item['id']}\">"
            f"<span class=\"poster\">{poster_markup(item, False)}</span>"
            f"<span class=\"title\">{escape(item['title'])}</span>"
            f"<span class=\"year\">{escape(item['relativePath'])}</span></a></li>"
            for item in items)
        content = f"<ul class=\"grid\">{rows}</ul>"
    elif folder_set:
        content = "<p class=\"empty\">There are no MP4, M4V or MOV videos in the External folder yet.</p>"
    else:
        content = "<p class=\"empty\">No External folder is set up on this server.</p>"
    body = (header(session, "external") + "<main>\n" + notice_banner(banner)
            + "<h1>External</h1>\n<p class=\"muted\">Videos kept apart from the movie library.</p>\n"
            + content + "\n</main>")
    return document("External", body)


def film_page(session, movie, has_poster, playback, resume, banner=""):
    """`playback`: dict with "direct" (URL or ""), "transcode" (URL), "duration", "quality"
    (label), "note", "error"; `resume`: seconds or None."""
    facts = [escape(text) for text in (movie.get("genre", ""), duration_text(movie.get("duration")))
             if text]
    details = []
    for label, key in (("Director", "director"), ("Cast", "cast")):
        if movie.get(key):
            details.append(f"<dt>{label}</dt><dd>{escape(movie[key])}</dd>")
    tracks = movie.get("audioTracks") or []
    options = "".join(
        f"<option value=\"{index}\">{escape(track.get('label') or track.get('codecLabel') or f'Track {index + 1}')}</option>"
        for index, track in enumerate(tracks))
    audio = ""
    if len(tracks) > 1:
        audio = f"<label class=\"audio\">Audio <select id=\"audio\">{options}</select></label>"
    elif tracks:
        audio = f"<span class=\"audio-one\">Audio: {escape(tracks[0].get('label') or '')}</span>"
    year = f" <span class=\"year\">({escape(movie['year'])})</span>" if movie.get("year") else ""
    description = f"<p class=\"description\">{escape(movie['description'])}</p>" if movie.get("description") else ""
    kind = "external" if playback.get("external") else "library"
    back = "/external" if kind == "external" else "/"

    if playback.get("error"):
        player = f"<p class=\"error\">{escape(playback['error'])}</p>"
    else:
        resume_markup = ""
        if resume:
            resume_markup = (
                "<div class=\"resume\">"
                f"<button type=\"button\" id=\"resume\" data-position=\"{resume:.1f}\">Resume from {clock_text(resume)}</button>"
                "<button type=\"button\" id=\"start-over\" class=\"secondary\">Start from the beginning</button></div>")
        duration = playback.get("duration") or 0
        player = (
            f"<div class=\"player\" id=\"player\" data-id=\"{movie['id']}\" "
            f"data-direct=\"{escape(playback['direct'])}\" data-transcode=\"{escape(playback['transcode'])}\" "
            f"data-duration=\"{duration:.3f}\" data-resume=\"{(resume or 0):.1f}\" "
            f"data-save=\"{'false' if session.read_only else 'true'}\">\n"
            "<video id=\"video\" preload=\"metadata\" playsinline></video>\n"
            "<div class=\"controls\">"
            "<button type=\"button\" id=\"play\">Play</button>"
            f"<input type=\"range\" id=\"seek\" min=\"0\" max=\"{duration:.3f}\" step=\"any\" value=\"0\" aria-label=\"Position\">"
            f"<span id=\"clock\" class=\"clock\">0:00 / {clock_text(duration)}</span>"
            f"{audio}"
            "<button type=\"button\" id=\"fullscreen\" class=\"secondary\">Full screen</button>"
            "</div>\n"
            f"<p class=\"muted playback\">{escape(playback['note'])}</p>\n"
            f"{resume_markup}</div>\n"
            "<script src=\"/static/player.js\"></script>")
    body = (
        header(session, kind) + "<main>\n" + notice_banner(banner)
        + f"<p><a class=\"back\" href=\"{back}\">← Back</a></p>\n"
        + "<article class=\"film\">\n"
        + f"<div class=\"film-poster\"><span class=\"poster\">{poster_markup(movie, has_poster)}</span></div>\n"
        + "<div class=\"film-info\">\n"
        + f"<h1>{escape(movie['title'])}{year}</h1>\n"
        + (f"<p class=\"facts\">{' · '.join(facts)}</p>\n" if facts else "")
        + description + (f"<dl>{''.join(details)}</dl>" if details else "") + "\n"
        + player + "\n</div>\n</article>\n</main>")
    return document(movie["title"], body, "film-page")


def maintenance_page(session):
    body = (
        "<main class=\"login\">\n<div class=\"card\">\n"
        f"<h1>{BRAND}</h1>\n<h2>Down for maintenance</h2>\n"
        "<p>The library is being worked on and is not available right now. Please come back later.</p>\n"
        "<form action=\"/logout\" method=\"post\"><button type=\"submit\" class=\"secondary\">Sign out</button></form>\n"
        f"<p class=\"muted\">Signed in as {escape(session.username)}.</p>\n"
        "</div>\n</main>")
    return document("Maintenance", body, "login-page")


def message_page(title, text):
    body = (f"<main class=\"login\">\n<div class=\"card\">\n<h1>{escape(title)}</h1>\n"
            f"<p>{escape(text)}</p>\n<p><a href=\"/\">Go to the library</a></p>\n</div>\n</main>")
    return document(title, body, "login-page")


def login_location(next_path):
    return "/login" if next_path == "/" else "/login?next=" + quote(next_path, safe="/")
