// The PC's text screen as the page shows it: 80 x 25 cells fed with what the
// machine's console writes (UTF-8 text with carriage return, line feed,
// backspace and the few terminal controls it uses).
'use strict';

class TextScreen {
  constructor(columns = 80, rows = 25) {
    this.columns = columns;
    this.rows = rows;
    this.clear();
  }

  clear() {
    this.cells = Array.from({length: this.rows}, () => Array(this.columns).fill(' '));
    this.row = 0;
    this.column = 0;
  }

  write(text) {
    const chars = Array.from(text);
    for (let i = 0; i < chars.length; ++i) {
      const c = chars[i];
      if (c === '\x1b' && chars[i + 1] === '[') {
        let j = i + 2;
        let params = '';
        while (j < chars.length && /[0-9;]/.test(chars[j])) params += chars[j++];
        if (j < chars.length) this.control(chars[j], params.split(';').map(p => parseInt(p, 10)));
        i = j;
      } else if (c === '\r') {
        this.column = 0;
      } else if (c === '\n') {
        this.lineFeed();
      } else if (c === '\b') {
        if (this.column > 0) --this.column;
      } else {
        // A character past the last column goes to the next line first, as
        // a terminal with automatic margins does.
        if (this.column >= this.columns) {
          this.column = 0;
          this.lineFeed();
        }
        this.cells[this.row][this.column++] = c;
      }
    }
  }

  control(command, params) {
    const n = (k, otherwise) => (Number.isNaN(params[k]) || params[k] === undefined ? otherwise : params[k]);
    switch (command) {
      case 'H':  // cursor to row;column, 1-based
        this.row = Math.min(Math.max(n(0, 1), 1), this.rows) - 1;
        this.column = Math.min(Math.max(n(1, 1), 1), this.columns) - 1;
        break;
      case 'J':  // 2: the whole screen
        if (n(0, 0) === 2) this.cells.forEach(r => r.fill(' '));
        break;
      case 'K':  // blanks from the cursor to the end of the line
        this.cells[this.row].fill(' ', Math.min(this.column, this.columns));
        break;
      case 'D':  // cursor left
        this.column = Math.max(0, Math.min(this.column, this.columns) - n(0, 1));
        break;
      default:
        break;
    }
  }

  lineFeed() {
    if (this.row < this.rows - 1) {
      ++this.row;
    } else {
      this.cells.shift();
      this.cells.push(Array(this.columns).fill(' '));
    }
  }

  // The last line written: the cursor's, or the nearest above it that holds
  // anything.
  lastLine() {
    for (let row = this.row; row >= 0; --row) {
      const line = this.cells[row].join('').trim();
      if (line) return line;
    }
    return '';
  }

  text() {
    return this.cells.map(r => r.join('').replace(/ +$/, '')).join('\n');
  }
}
