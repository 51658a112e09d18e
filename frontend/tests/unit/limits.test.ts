import { describe, expect, it } from 'vitest';
import { charCount, cutEdit, overLimit } from '../../src/limits';

const doctor = '👩‍⚕️'; // woman, zero-width joiner, staff of Aesculapius, variation selector
const eAcute = 'e\u0301'; // e and a combining acute accent

describe('field limits', () => {
  it('count characters as they are seen, not UTF-16 units', () => {
    expect(charCount('😀'.repeat(50))).toBe(50);
    expect(charCount(doctor + eAcute + 'a')).toBe(3);
    expect(overLimit([{ label: 'the label', value: '😀'.repeat(40), max: 40 }])).toBeNull();
    expect(overLimit([{ label: 'the label', value: doctor.repeat(41), max: 40 }])).toBe(
      'Shorten the label to at most 40 characters (it has 41).',
    );
  });

  it.each([
    // before, after the edit, limit, text kept, caret, characters left out
    ['paste of a and 60 emoji fits whole', '', 'a' + '😀'.repeat(60), 100, 'a' + '😀'.repeat(60), -1, 0],
    ['typed past the limit', 'x'.repeat(4), 'x'.repeat(5), 4, 'x'.repeat(4), 4, 1],
    ['paste ends inside a decomposed letter', 'ab', 'ab' + eAcute.repeat(3), 4, 'ab' + eAcute.repeat(2), 6, 1],
    ['paste ends inside an emoji sequence', '', 'a' + doctor + doctor, 2, 'a' + doctor, 1 + doctor.length, 1],
    ['paste in the middle keeps the text around it', 'ad', 'abcxyzd', 4, 'abcd', 3, 3],
    ['a selection replaced by more than fits', 'abcd', 'aXYZWd', 4, 'aXYd', 3, 2],
    ['an accent typed onto a full field joins its letter', 'abce', 'abc' + eAcute, 4, 'abc' + eAcute, -1, 0],
    ['a deletion in a text already too long is kept', 'abcdef', 'abcdf', 4, 'abcdf', -1, 0],
    ['a letter typed into a text already too long is left out', 'abcdef', 'abcdefg', 4, 'abcdef', 6, 1],
  ])('%s', (_, before, after, max, text, caret, left) => {
    expect(cutEdit(before, after, max)).toEqual({ text, caret, left });
  });
});
