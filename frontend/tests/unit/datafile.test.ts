import { describe, expect, it } from 'vitest';
import { contentsText, folderOf, safetyCopyName, safetyCopyWhere } from '../../src/datafile';

describe('safety copies', () => {
  const at = (iso: string) => new Date(iso);

  it('are named after the UTC time, whatever the local zone', () => {
    expect(safetyCopyName('restore', at('2026-12-14T19:05:09.900+02:00'))).toBe(
      'tessellane-before-restore-2026-12-14_17-05-09.db',
    );
    expect(safetyCopyName('erase', at('2027-01-01T00:00:00Z'))).toBe('tessellane-before-erase-2027-01-01_00-00-00.db');
  });

  it('are named exactly when the command ran within one second, and by their span when not', () => {
    expect(safetyCopyWhere('erase', '/data', at('2026-12-14T17:05:09.100Z'), at('2026-12-14T17:05:09.800Z'))).toBe(
      '/data/tessellane-before-erase-2026-12-14_17-05-09.db',
    );
    expect(safetyCopyWhere('restore', '/data/', at('2026-12-14T17:05:09.900Z'), at('2026-12-14T17:05:11.100Z'))).toBe(
      '/data/tessellane-before-restore-2026-12-14_17-05-09.db (or the copy of that name with a time up to 2026-12-14_17-05-11)',
    );
  });

  it.each([
    ['/home/a/.local/share/com.tessellane.app/tessellane.db', '/home/a/.local/share/com.tessellane.app'],
    ['/tessellane.db', '/'],
    ['tessellane.db', '.'],
  ])('the folder of %s', (path, folder) => expect(folderOf(path)).toBe(folder));

  it('say what the data file holds', () => {
    expect(contentsText({ patients: 1, sessions: 0, protocols: 2 })).toBe(
      '1 patient, 0 sessions, 2 protocols of your own and the settings',
    );
  });
});
