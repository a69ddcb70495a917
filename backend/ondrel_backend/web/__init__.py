"""The web library served on port 8000.

    GET  /login              sign-in page            POST /login   sign in (form)
    POST /logout             sign out
    GET  /                   library (?q= searches,  GET  /movie/<id>     film page
                             ?page= pages through)
    GET  /external           External videos         GET  /external/<id>  film page
    GET  /poster/<id>        poster JPEG
    GET  /stream/<id>        the video file, with HTTP Range
    GET  /transcode/<id>     live transcode (?start=<seconds>&audio=<track>), fragmented MP4
    POST /api/progress       the player's position {"id", "position", "duration", "playing"}
    GET  /theme.css          colours from web-theme.json
    GET  /static/<name>      the pages' own style sheet, script and emblem
    GET  /favicon.ico        the emblem

Ids are those of the library index or the External catalog; files are only ever found through
them.
"""

from .app import WebApp, WebRequestHandler

__all__ = ["WebApp", "WebRequestHandler"]
