import functools


class Shape:
    '''A shape with an area.'''

    def area(self):
        raise NotImplementedError

    def describe(self, prefix="", *rest, **options):
        return prefix + str(self.area())


class Circle(Shape):
    def __init__(self, radius):
        self.radius = radius
        self.scale = lambda: 1

    @functools.lru_cache
    @staticmethod
    def unit(a, b=1, /, c=2):
        """
            Indented more than usual.
        """
        return Circle(1)

    def area(self):
        return 3.14159 * self.radius ** 2 * self.scale()
