"""Hand-made office packages: the members written by Python's zipfile."""

import io
import zipfile


def package(members):
    """A deflated zip of the name -> text or bytes members, in order."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members.items():
            archive.writestr(name, data)
    return out.getvalue()
