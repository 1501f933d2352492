"""What a test needs from the machine: tools on PATH, modules of the system Python, modules
of the test environment. Outside CI a missing one skips the test, naming it and the package
that installs it (scripts/deps.sh lists the Debian ones); under CI=true it fails the test."""

import os
import shutil
import subprocess

import pytest


def under_ci():
    return os.environ.get("CI") == "true"


def missing(what, package):
    message = f"{what} is missing: install {package}"
    if under_ci():
        pytest.fail(message, pytrace=False)
    pytest.skip(message, allow_module_level=True)


def need_tool(name, package):
    """The tool's path; `package` is its Debian package."""
    found = shutil.which(name)
    if found is None:
        missing(f"the tool '{name}'", f"the Debian package {package} (scripts/deps.sh)")
    return found


def need_system_module(module, package):
    """The system Python (/usr/bin/python3), which can import the module of the Debian package."""
    system = shutil.which("python3", path="/usr/bin")
    if system is None or subprocess.run([system, "-c", f"import {module}"], capture_output=True).returncode:
        missing(f"the system Python's module '{module}'", f"the Debian package {package} (scripts/deps.sh)")
    return system


def need_module(module, package):
    """The module imported from the test environment; `package` is its PyPI package."""
    try:
        return __import__(module)
    except ImportError:
        missing(f"the module '{module}'", f"the PyPI package {package} (scripts/venv.sh)")
