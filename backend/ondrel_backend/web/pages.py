"""The HTML of the web library. Every value from the library, the settings or the request is
escaped here; URLs are built only from movie ids, which are hexadecimal."""

from html import escape
from urllib.parse import quote, urlencode

BRAND = "Ondrel"


def duration_text(seconds):
    """A length as people say it: "1 h 52 min", "2 h", "3 min", and seconds only under a minute."""
    if not seconds or seconds <= 0:
        return ""
    if seconds < 59.5:
        return f"{max(1, int(seconds + 0.5))} s"
    hours, minutes = divmod(int(seconds / 60 + 0.5), 60)
    if not hours:
        return f"{minutes} min"
    return f"{hours} h {minutes} min" if minutes else f"{hours} h"


def resolution_text(width, height):
    """The picture size as it is usually named ("4K", "1080p", "720p"); a film cropped to a wide
    frame keeps the name of its width. "" when unknown."""
    if not width or not height or width <= 0 or height <= 0:
        return ""
    for least_width, least_height, name in ((3800, 2000, "4K"), (2500, 1400, "1440p"),
                                            (1900, 1000, "1080p"), (1260, 700, "720p")):
        if width >= least_width or height >= least_height:
            return name
    return f"{height}p"


def audio_text(tracks):
    """The audio tracks in a few words: the one track's name, or how many there are."""
    if len(tracks) > 1:
        return f"{len(tracks)} audio tracks"
    if tracks:
        return tracks[0].get("label") or tracks[0].get("codecLabel") or ""
    return ""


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
        "<link rel=\"icon\" href=\"/static/emblem.svg\" type=\"image/svg+xml\">\n"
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
    return placeholder_markup(movie)


def placeholder_markup(movie):
    initial = (movie["title"].strip()[:1] or "?").upper()
    return f"<span class=\"placeholder\" aria-hidden=\"true\">{escape(initial)}</span>"


def card_poster_markup(movie):
    """A library card's poster, fetched only when it scrolls into view. Whether the file exists
    is not looked up: the initial shows beneath, and a missing poster leaves it uncovered."""
    return (placeholder_markup(movie)
            + f"<img src=\"/poster/{movie['id']}\" alt=\"\" loading=\"lazy\" decoding=\"async\">")


def page_link(query, number):
    fields = {"q": query} if query else {}
    if number > 1:
        fields["page"] = number
    return "/?" + urlencode(fields) if fields else "/"


def page_navigation(query, page):
    if page.count <= 1:
        return ""

    def link(number, label, rel):
        if number == page.number or not 1 <= number <= page.count:
            return f"<span class=\"disabled\" aria-disabled=\"true\">{label}</span>"
        return f"<a href=\"{escape(page_link(query, number))}\" rel=\"{rel}\">{label}</a>"

    hidden = f"<input type=\"hidden\" name=\"q\" value=\"{escape(query)}\">" if query else ""
    return (
        "<nav class=\"pages\" aria-label=\"Pages\">"
        + link(1, "« First", "first") + link(page.number - 1, "‹ Previous", "prev")
        + "<form class=\"jump\" action=\"/\" method=\"get\">" + hidden
        + "<label>Page <input type=\"number\" name=\"page\" min=\"1\" "
        + f"max=\"{page.count}\" value=\"{page.number}\" inputmode=\"numeric\"></label>"
        + f" <span>of {page.count:,}</span></form>"
        + link(page.number + 1, "Next ›", "next") + link(page.count, "Last »", "last")
        + "</nav>\n")


def library_page(session, movies, query, total, page, progress, banner=""):
    """One page of the library or of a search: `movies` are the page's movies (dicts), `total`
    how many there are in all, `page` a paging.Page."""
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
                f"<span class=\"poster\">{card_poster_markup(movie)}{bar}</span>"
                f"<span class=\"title\">{escape(movie['title'])}</span>{year}</a></li>")
        content = f"<ul class=\"grid\">{''.join(cards)}</ul>"
    elif query:
        content = f"<p class=\"empty\">Nothing in the library matches “{escape(query)}”.</p>"
    else:
        content = "<p class=\"empty\">The library is empty. Movies appear here once the owner's movie folders are scanned.</p>"
    heading = f"Results for “{escape(query)}”" if query else "Library"
    count = f"<span class=\"count\">{total:,} movie{'s' if total != 1 else ''}</span>"
    navigation = page_navigation(query, page)
    body = (header(session, "library", query) + "<main>\n" + notice_banner(banner)
            + f"<h1>{heading} {count}</h1>\n{content}\n{navigation}</main>")
    title = "Library" if page.number == 1 else f"Library, page {page.number}"
    return document(title, body)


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
    (label), "note", "error", and "width" and "height" of the picture when known; `resume`:
    seconds or None.

    The title and the player come first, sized to fit the window with the controls in view;
    the poster and the details follow below."""
    tracks = movie.get("audioTracks") or []
    facts = [escape(text) for text in (
        movie.get("year", ""), movie.get("genre", ""),
        duration_text(playback.get("duration") or movie.get("duration")),
        resolution_text(playback.get("width"), playback.get("height")), audio_text(tracks))
        if text]
    details = []
    for label, key in (("Director", "director"), ("Cast", "cast")):
        if movie.get(key):
            details.append(f"<dt>{label}</dt><dd>{escape(movie[key])}</dd>")
    options = "".join(
        f"<option value=\"{index}\">{escape(track.get('label') or track.get('codecLabel') or f'Track {index + 1}')}</option>"
        for index, track in enumerate(tracks))
    audio = ""
    if len(tracks) > 1:
        audio = f"<label class=\"audio\">Audio <select id=\"audio\">{options}</select></label>"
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
        still = f" poster=\"/poster/{movie['id']}\"" if has_poster else ""
        player = (
            f"<div class=\"player\" id=\"player\" data-id=\"{movie['id']}\" "
            f"data-direct=\"{escape(playback['direct'])}\" data-transcode=\"{escape(playback['transcode'])}\" "
            f"data-duration=\"{duration:.3f}\" data-resume=\"{(resume or 0):.1f}\" "
            f"data-save=\"{'false' if session.read_only else 'true'}\">\n"
            f"<video id=\"video\" preload=\"metadata\" playsinline{still}></video>\n"
            "<div class=\"controls\">"
            "<button type=\"button\" id=\"play\">Play</button>"
            f"<input type=\"range\" id=\"seek\" min=\"0\" max=\"{duration:.3f}\" step=\"any\" value=\"0\" aria-label=\"Position\">"
            f"<span id=\"clock\" class=\"clock\">0:00 / {clock_text(duration)}</span>"
            "<span class=\"sound\">"
            "<button type=\"button\" id=\"mute\" class=\"secondary\" aria-pressed=\"false\">Mute</button>"
            "<input type=\"range\" id=\"volume\" min=\"0\" max=\"1\" step=\"0.05\" value=\"1\" aria-label=\"Volume\">"
            "</span>"
            f"{audio}"
            "<button type=\"button\" id=\"fullscreen\" class=\"secondary\">Full screen</button>"
            "</div>\n"
            f"{resume_markup}"
            f"<p class=\"muted playback\">{escape(playback['note'])}</p>\n"
            "</div>\n"
            "<script src=\"/static/player.js\"></script>")
    about = description + (f"<dl>{''.join(details)}</dl>" if details else "")
    body = (
        header(session, kind) + "<main>\n" + notice_banner(banner)
        + "<article class=\"film\">\n"
        + "<div class=\"film-head\">"
        + f"<a class=\"back\" href=\"{back}\">← Back</a>"
        + f"<h1>{escape(movie['title'])}</h1>"
        + (f"<p class=\"facts\">{' · '.join(facts)}</p>" if facts else "")
        + "</div>\n"
        + player + "\n"
        + "<div class=\"film-about\">"
        + f"<div class=\"film-poster\"><span class=\"poster\">{poster_markup(movie, has_poster)}</span></div>"
        + f"<div class=\"film-info\">{about}</div>"
        + "</div>\n</article>\n</main>")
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
