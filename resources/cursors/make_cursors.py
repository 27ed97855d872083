#!/usr/bin/env python3
"""Writes the drawing overlay's cursors and the hand shown over skinned
buttons (32 x 32, two colours) from the pictures below: '#' black, '.'
white, ' ' transparent; 'H' marks the hot spot (black). Run it in this
folder after changing a picture."""
import struct

PEN = r"""
H#
#.#
#..#
 #..#
  #..#
   #..#
    #..#
     #..#
      #..#
       #..#
        #..##
         #...#
          #...#
           #.##
            ##
"""

SHAPE = r"""
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
###############H###############
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
               #
"""

OPEN_HAND = r"""
       ## ##
      #..#..##
      #..#..#.#
     ##..#..#..#
    #.#..#..#..#
    #.#..#..#..#
    #.#.....H..#
    #.#........#
    #..........#
     #.........#
     #........#
      #.......#
      #......#
       #.....#
       #######
"""

CLOSED_HAND = r"""
      ## ## ##
     #..#..#..#
    ##.........#
   #.#...H.....#
   #...........#
    #..........#
    #.........#
     #........#
     #.......#
      #......#
      ########
"""

POINTING_HAND = r"""
     H#
    #..#
    #..#
    #..#
    #..#
    #..###
    #..#..###
    #..#..#..##
 ## #..#..#..#.#
#..##........#.#
#...#..........#
 #..#..........#
  #............#
  #............#
   #...........#
   #..........#
    #.........#
    #........#
     #.......#
     #.......#
     #########
"""


def cursor(picture):
    rows = picture.strip('\n').split('\n')
    hot = (0, 0)
    xor_rows, and_rows = [], []
    for y in range(32):
        line = rows[y] if y < len(rows) else ''
        xor_bits, and_bits = 0, 0
        for x in range(32):
            c = line[x] if x < len(line) else ' '
            if c == 'H':
                hot = (x, y)
                c = '#'
            xor_bits = (xor_bits << 1) | (1 if c == '.' else 0)
            and_bits = (and_bits << 1) | (1 if c == ' ' else 0)
        xor_rows.append(struct.pack('>I', xor_bits))
        and_rows.append(struct.pack('>I', and_bits))
    # DIB rows run bottom-up.
    image = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 1, 0, 0, 0, 0, 2, 0)
    image += struct.pack('<II', 0x000000, 0xFFFFFF)
    image += b''.join(reversed(xor_rows)) + b''.join(reversed(and_rows))
    header = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', 32, 32, 2, 0, hot[0], hot[1], len(image), 6 + 16)
    return header + entry + image


for name, picture in (('pen.cur', PEN), ('shape.cur', SHAPE), ('draggable.cur', OPEN_HAND),
                      ('dragging.cur', CLOSED_HAND), ('hand.cur', POINTING_HAND)):
    with open(name, 'wb') as out:
        out.write(cursor(picture))
