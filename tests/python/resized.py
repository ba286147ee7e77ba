"""Containers that Python code resizes while a writer converts them: shared
by the Python tests of both modules' dumps and by the C++ conversion tests,
which run it under the sanitizers."""


class Clearing(list):
    """Empties itself when iterated, after taking its items."""

    def __iter__(self):
        items = list(super().__iter__())
        self.clear()
        return iter(items)


class Meddler(list):
    """Runs `meddle` when iterated: Python code in the middle of a conversion."""

    def __init__(self, meddle):
        super().__init__([1])
        self.meddle = meddle

    def __iter__(self):
        self.meddle()
        return super().__iter__()


def list_cleared_by_its_iteration():
    return {"k": Clearing([1, 2])}


def list_shortened_by_an_item():
    outer = [None, 1, 2]
    outer[0] = Meddler(outer.pop)
    return {"k": outer}


def dict_shrunk_by_an_item():
    doc = {"a": 1}
    doc["m"] = Meddler(lambda: doc.pop("a"))
    return doc


def dict_grown_by_an_item():
    inner = {}
    inner["m"] = Meddler(lambda: inner.update(x=1))
    return {"t": inner}


def dict_refilled_by_an_item():
    """Resized and back to its size before the walk noticed: it goes on, and
    the keys it had taken stay taken."""
    doc = {"a": 1}
    doc["m"] = Meddler(lambda: (doc.pop("a"), doc.update(b=2)))
    return doc


# Each document's maker and the RuntimeError its conversion raises.
RESIZED = [
    (list_cleared_by_its_iteration, "list changed size during iteration"),
    (list_shortened_by_an_item, "list changed size during iteration"),
    (dict_shrunk_by_an_item, "dictionary changed size during iteration"),
    (dict_grown_by_an_item, "dictionary changed size during iteration"),
]
