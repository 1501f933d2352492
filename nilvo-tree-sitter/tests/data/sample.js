// Greeting people, with a class and two functions.
class Greeter {
  constructor(name) {
    this.name = name;
  }

  greet() {
    return `Hello, ${this.name}`;
  }
}

function shout(text) {
  return text.toUpperCase();
}

const loud = (who) => shout(new Greeter(who).greet());
console.log(loud("world"));

let broken = ;
