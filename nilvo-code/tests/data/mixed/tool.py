def main():
    """Print a greeting."""
    print("hello")
