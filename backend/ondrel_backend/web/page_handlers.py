"""The pages a signed-in viewer browses: the library, the External videos and a film's page,
with the style sheet and scripts they load.

A film's page decides how the player gets the video: the file as it is when the browser can
play it at the viewer's quality, otherwise a live transcode.
"""

from http import HTTPStatus

from .. import accounts, user_state
from ..library import poster_path, snapshot
from . import media, pages
from .paging import Page, requested_page
from .external import configured_folder
from .handler_base import HandlerBase


class PageHandlers(HandlerBase):
    """GET /, /movie/<id>, /external, /external/<id>, /theme.css, /static/<name> and
    /favicon.ico."""

    # -- public files -----------------------------------------------------------------------

    def _theme(self):
        self._body(HTTPStatus.OK, "text/css; charset=utf-8", self.app.theme.css().encode("utf-8"),
                   cache="no-cache")

    def _static(self, name):
        entry = self.app.static.get(name)
        if entry is None:
            return self._plain(HTTPStatus.NOT_FOUND, "Not found.")
        self._body(HTTPStatus.OK, entry[0], entry[1], cache="no-cache")

    def _favicon(self):
        self._static("emblem.svg")

    # -- pages ------------------------------------------------------------------------------

    def _banner(self):
        if self.session.is_admin and accounts.maintenance_enabled(self.app.folder):
            return "Maintenance mode is on: viewers see a maintenance notice instead of the library."
        return ""

    def _watch_progress(self):
        return user_state.progress_of(self.app.folder, self.session.username)

    def _library(self):
        fields = self._query()
        query = fields.get("q", "").strip()[:200]
        found = snapshot(self.app.folder).matching(query)
        page = Page.of(len(found), requested_page(fields.get("page")))
        movies = [movie.as_dict() for movie in found[page.start:page.end]]
        self._html(HTTPStatus.OK, pages.library_page(self.session, movies, query, len(found), page,
                                                     self._watch_progress(), self._banner()))

    def _external_list(self):
        items = self.app.external.items(refresh=True)
        folder_set = configured_folder(self.app.folder) is not None
        self._html(HTTPStatus.OK, pages.external_page(self.session, items, folder_set, self._banner()))

    def _film(self, item_id):
        self._film_page(item_id, external=False)

    def _external_film(self, item_id):
        self._film_page(item_id, external=True)

    def _film_page(self, item_id, external):
        found = self.app.video(item_id)
        if found is None or found[1] != external:
            return self._html(HTTPStatus.NOT_FOUND, pages.message_page(
                "Not found", "There is no such video in the library."))
        movie, _ = found
        playback = {"external": external, "direct": "", "transcode": f"/transcode/{movie['id']}",
                    "duration": movie.get("duration"), "note": "", "error": ""}
        try:
            info = self.app.prober.probe(movie["sourcePath"])
        except OSError:
            info = None
        if info is None or not info.has_video:
            playback["error"] = "This video cannot be played right now: its file is missing or unreadable."
        else:
            requested, quality = self._quality()
            plan = media.plan_playback(info, quality)
            playback["duration"] = info.duration or movie.get("duration")
            playback["width"], playback["height"] = info.width, info.height
            label = media.QUALITY_LABELS.get(quality, quality)
            if plan.mode == "direct":
                playback["direct"] = f"/stream/{movie['id']}"
                playback["note"] = f"Quality: {label} · played as it is."
            else:
                playback["note"] = f"Quality: {label} · converted while you watch."
        resume = self._watch_progress().get(movie["id"], {}).get("position")
        has_poster = not external and poster_path(self.app.folder, movie["id"]) is not None
        self._html(HTTPStatus.OK, pages.film_page(self.session, movie, has_poster, playback,
                                                  resume if resume and resume > 5 else None,
                                                  self._banner()))
