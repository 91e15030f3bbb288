"""Helpers of the walk through every screen of the installed Kel."""
