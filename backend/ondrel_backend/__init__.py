"""Modules shared by the Ondrel backend scripts (server.py, backend_manager.py)."""
