class WalkFailure(Exception):
    """A step of the walk found Kel other than it should be."""
