// A counter with a method and a free function.
struct Counter {
    count: u32,
}

impl Counter {
    fn new() -> Self { Counter { count: 0 } }

    /// Adds one and answers the new count.
    fn bump(&mut self) -> u32 {
        self.count += 1;
        self.count
    }
}

fn main() {
    let mut counter = Counter::new();
    println!("{}", counter.bump());
    helper(counter.bump(), 2);
}

fn helper(a: u32, b: u32) -> u32 { a + b }

fn broken( {
