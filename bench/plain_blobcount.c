/* The job of blobcount done the plain C way, to weigh what a run costs beside the work itself
 * on a small image: the prompt and its reply, the file read with stdio into rows of int32
 * cells, a first pass that hands out labels and records which meet in a union-find table, a
 * second pass that gives each cell the smallest label of its object, the map printed one line
 * per write and the distinct labels counted. Its output is blobcount's, byte for byte; it
 * expects rectangular images and does no more checking than a small tool would. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  int32_t *cells;
  size_t length;
} Row;

static void *grown(void *block, size_t *capacity, size_t needed, size_t item) {
  if (needed <= *capacity) {
    return block;
  }
  *capacity = needed * 2;
  block = realloc(block, *capacity * item);
  if (block == NULL) {
    abort();
  }
  return block;
}

static Row *rows;
static size_t rowCount, rowCapacity;
static int32_t *parent;
static size_t parentCapacity;

static int32_t root(int32_t label) {
  while (parent[label] != label) {
    parent[label] = parent[parent[label]];
    label = parent[label];
  }
  return label;
}

static void join(int32_t a, int32_t b) {
  a = root(a);
  b = root(b);
  if (a < b) {
    parent[b] = a;
  } else {
    parent[a] = b;
  }
}

static void readRows(FILE *file) {
  int32_t *cells = NULL;
  size_t length = 0, capacity = 0;
  char token[3];
  size_t tokenLength = 0;
  for (;;) {
    const int c = getc(file);
    if (c == ',' || c == '\n' || c == EOF) {
      if (tokenLength > 0 && token[tokenLength - 1] == '\r' && c == '\n') {
        --tokenLength;
      }
      if (tokenLength == 1 && (token[0] == '0' || token[0] == '1')) {
        cells = grown(cells, &capacity, length + 1, sizeof *cells);
        cells[length++] = token[0] - '0';
      }
      tokenLength = 0;
      if (c == ',') {
        continue;
      }
      if (c == EOF && length == 0 && cells == NULL) {
        return;
      }
      rows = grown(rows, &rowCapacity, rowCount + 1, sizeof *rows);
      rows[rowCount].cells = cells;
      rows[rowCount].length = length;
      ++rowCount;
      cells = NULL;
      length = capacity = 0;
      if (c == EOF) {
        return;
      }
    } else if (tokenLength < sizeof token) {
      token[tokenLength++] = (char)c;
    } else {
      tokenLength = sizeof token; /* too long to be a cell: dropped at its end */
    }
  }
}

static void label(void) {
  int32_t next = 1;
  for (size_t i = 0; i < rowCount; ++i) {
    for (size_t j = 0; j < rows[i].length; ++j) {
      if (rows[i].cells[j] == 0) {
        continue;
      }
      const int32_t up = i > 0 && j < rows[i - 1].length ? rows[i - 1].cells[j] : 0;
      const int32_t left = j > 0 ? rows[i].cells[j - 1] : 0;
      if (up == 0 && left == 0) {
        parent = grown(parent, &parentCapacity, (size_t)next + 1, sizeof *parent);
        parent[next] = next;
        rows[i].cells[j] = next++;
      } else if (up != 0 && left != 0) {
        rows[i].cells[j] = up < left ? up : left;
        join(up, left);
      } else {
        rows[i].cells[j] = up != 0 ? up : left;
      }
    }
  }
  for (size_t i = 0; i < rowCount; ++i) {
    for (size_t j = 0; j < rows[i].length; ++j) {
      if (rows[i].cells[j] != 0) {
        rows[i].cells[j] = root(rows[i].cells[j]);
      }
    }
  }
}

static void writeLine(const char *text, size_t length) {
  fwrite(text, 1, length, stdout);
  fflush(stdout);
}

static void printRows(void) {
  char *line = NULL;
  size_t capacity = 0;
  for (size_t i = 0; i < rowCount; ++i) {
    line = grown(line, &capacity, rows[i].length * 11 + 1, 1);
    char *out = line;
    for (size_t j = 0; j < rows[i].length; ++j) {
      char digits[10];
      size_t count = 0;
      uint32_t value = (uint32_t)rows[i].cells[j];
      do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
      } while (value != 0);
      while (count > 0) {
        *out++ = digits[--count];
      }
      *out++ = ' ';
    }
    *out++ = '\n';
    writeLine(line, (size_t)(out - line));
  }
  free(line);
}

static int32_t countLabels(void) {
  char *seen = calloc(parentCapacity + 1, 1);
  int32_t count = 0;
  for (size_t i = 0; i < rowCount; ++i) {
    for (size_t j = 0; j < rows[i].length; ++j) {
      const int32_t cell = rows[i].cells[j];
      if (cell != 0 && !seen[cell]) {
        seen[cell] = 1;
        ++count;
      }
    }
  }
  free(seen);
  return count;
}

int main(void) {
  char *filename = NULL;
  size_t length = 0, capacity = 0;
  int c;
  /* Unbuffered, so that the reply is read up to its line feed and no further. */
  setvbuf(stdin, NULL, _IONBF, 0);
  fputs("Enter input filename: ", stdout);
  fflush(stdout);
  while ((c = getchar()) != EOF && c != '\n') {
    filename = grown(filename, &capacity, length + 2, 1);
    filename[length++] = (char)c;
  }
  if (length > 0 && filename[length - 1] == '\r') {
    --length;
  }
  FILE *file = filename != NULL ? (filename[length] = '\0', fopen(filename, "r")) : NULL;
  if (file == NULL) {
    writeLine("Failed to open input file.\n", 27);
    return 0;
  }
  readRows(file);
  fclose(file);
  label();
  writeLine("Second Pass:\n", 13);
  printRows();
  writeLine("\n", 1);
  char countLine[32];
  const int countLength = snprintf(countLine, sizeof countLine, "%d objects found.\n",
                                   (int)countLabels());
  writeLine(countLine, (size_t)countLength);
  for (size_t i = 0; i < rowCount; ++i) {
    free(rows[i].cells);
  }
  free(rows);
  free(parent);
  free(filename);
  return 0;
}
